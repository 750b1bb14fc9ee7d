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

// The tick counter's range in milliseconds.
inline constexpr qint64 TickRangeMs = qint64(1) << 32;

// A tick time ahead of "now" by less than this was taken a moment later than
// "now" (by another thread, after "now" was read), not before the counter
// last started again at 0.
inline constexpr qint64 TickAheadMs = 60000;

// A tick time in whole milliseconds, as the counter counts.
inline qint64 tickMilliseconds(TickSeconds seconds)
{
    return std::llround(seconds * 1000.0L);
}

// Whether more than `interval` seconds lie between the tick times `since`
// and `now`, counted in whole milliseconds as the counter counts: exact at
// the interval's end. The time from `since` to `now` is read as the counter
// runs, across its wraps: a `since` above `now` was taken before the counter
// last started again at 0. Only a `since` less than TickAheadMs ahead of
// `now` (on the counter's circle, so also one just after a wrap that `now`
// has not reached) was taken after `now`, and no time has passed since it.
// A time from before the last wrap but one cannot be told from one before the
// last wrap.
inline bool tickTimePassed(TickSeconds since, TickSeconds interval, TickSeconds now)
{
    const qint64 elapsed = (tickMilliseconds(now) - tickMilliseconds(since)) & (TickRangeMs - 1);
    if (elapsed > TickRangeMs - TickAheadMs)
        return false;
    return elapsed > tickMilliseconds(interval);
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
