#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <cmath>

// Seconds of the 32-bit millisecond tick counter in extended precision; the
// time base of alarm and report times. 0 means "no alarm".
using TickSeconds = long double;

// The tick counter starts again at 0 after this many seconds (2^32 ms,
// about 49.7 days).
inline constexpr TickSeconds TickRangeSeconds = 4294967.296L;

// Whether more than `interval` seconds lie between the tick times `since`
// and `now`. A `since` above `now` was taken before the counter last
// started again at 0. Without a wrap between the two this is exactly
// since + interval < now; a time from before the last wrap but one cannot be
// told from one before the last wrap.
inline bool tickTimePassed(TickSeconds since, TickSeconds interval, TickSeconds now)
{
    if (since <= now)
        return since + interval < now;
    // Counted in whole milliseconds, as the counter counts: exact at the
    // interval's end.
    const auto ms = [](TickSeconds seconds) { return std::llround(seconds * 1000.0L); };
    return ms(now) + (qint64(1) << 32) - ms(since) > ms(interval);
}

// Time source of the programs: the wrapping millisecond tick, local date and
// time, and sleeping. Production uses SystemClock; tests hand a manual clock
// to the code under test (the station takes it from its platform context) so
// that timers, waits and the 49.7-day wrap take no real time.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual quint32 tickCount() const = 0;
    virtual QDateTime localDateTime() const = 0;
    virtual void sleep(int ms) = 0;

    TickSeconds tickSeconds() const { return static_cast<TickSeconds>(tickCount()) / 1000.0L; }
    // The tick time now as an alarm time. An alarm time of 0 means that no
    // alarm was raised, so the one millisecond in 49.7 days in which the
    // counter reads 0 counts as the next one.
    TickSeconds alarmTime() const
    {
        const quint32 tick = tickCount();
        return static_cast<TickSeconds>(tick == 0 ? 1 : tick) / 1000.0L;
    }

    // This machine's clock (a SystemClock).
    static Clock &system();
};

class SystemClock : public Clock
{
public:
    quint32 tickCount() const override;
    QDateTime localDateTime() const override;
    void sleep(int ms) override;
};
