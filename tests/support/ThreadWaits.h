#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// What the system says of the threads of this process (/proc/self/task): a
// test whose code under test waits in rounds on a fake clock for another
// thread lets each round last until that thread has run as far as it can
// without the waiting one, so the number of rounds does not depend on how
// soon the machine runs it.
namespace ThreadWaits {

// The calling thread's id, as the system names it.
inline pid_t currentId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The threads of this process whose name (QThread's object name, cut to 15
// characters) begins with `name`.
inline QList<pid_t> named(const QByteArray &name)
{
    QList<pid_t> ids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && name.startsWith(comm.readAll().trimmed()))
            ids.append(static_cast<pid_t>(id.toInt()));
    }
    return ids;
}

// Whether thread `id` sleeps in the system (waits for a lock, a condition, a
// socket or a timer) or has ended; false while it runs or waits for a
// processor.
inline bool asleep(pid_t id)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return true; // ended
    const QByteArray line = stat.readAll();
    // "id (name) state ...": the name may hold blanks and brackets.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state == 'S' || state == 'Z' || state == 'X';
}

// Waits until `done` holds or all the threads `ids` sleep (each of them then
// waits for something only the caller gives, or for another of them, which
// sleeps too); at most `limitMs`, against a deadlock of the code under test.
template <typename Done> bool untilDoneOrAsleep(const QList<pid_t> &ids, Done done, int limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done())
            return true;
        bool allAsleep = true;
        for (const pid_t id : ids)
            allAsleep = allAsleep && asleep(id);
        if (allAsleep || t.elapsed() > limitMs)
            return allAsleep;
        QThread::usleep(200);
    }
}

} // namespace ThreadWaits
