#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>

// A viewer played by an end-to-end test against the real station's viewer
// port, on the calling thread.

// The viewer side of one remote configuration: "<CONFIG>", sent again each
// time the station answers "<REPEAT>" (it took the "<CONFIG>" as the answer
// to a measurement text that crossed it), until it answers "OK"; then the 17
// texts, each answered; then the texts of the next complete measurement
// message, each answered "OK".
inline QByteArrayList sendConfiguration(quint16 port, const QByteArrayList &texts, int timeoutMs)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000))
        return {};
    const auto read = [&s](int waitMs) {
        if (s.bytesAvailable() == 0)
            s.waitForReadyRead(waitMs);
        return s.readAll();
    };
    const auto write = [&s](const QByteArray &t) {
        s.write(t);
        s.waitForBytesWritten(2000);
    };
    QElapsedTimer t;
    t.start();
    write("<CONFIG>");
    QByteArray answer;
    for (;;) {
        if (t.elapsed() > timeoutMs)
            return {};
        answer += read(1000);
        if (answer.endsWith("<REPEAT>")) {
            answer.clear();
            write("<CONFIG>");
        } else if (answer.endsWith("OK")) {
            break;
        }
    }
    for (const QByteArray &text : texts) {
        write(text);
        if (read(5000) != "OK")
            return {};
    }
    QByteArrayList message;
    while (message.size() < 24 && t.elapsed() < timeoutMs) {
        const QByteArray text = read(1000);
        if (text.isEmpty())
            continue;
        if (text == "<ANFANG>")
            message.clear();
        message.append(text);
        write("OK");
    }
    return message;
}

// The texts of the station's next complete measurement message, each
// answered "OK"; empty when none came within timeoutMs.
inline QByteArrayList nextMessage(quint16 port, int timeoutMs)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000))
        return {};
    QElapsedTimer t;
    t.start();
    QByteArrayList message;
    bool begun = false;
    while (message.size() < 24 && t.elapsed() < timeoutMs) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(1000))
            continue;
        const QByteArray text = s.readAll();
        if (text == "<ANFANG>") {
            message.clear();
            begun = true;
        }
        if (begun)
            message.append(text);
        s.write("OK");
        s.waitForBytesWritten(2000);
    }
    return message.size() == 24 ? message : QByteArrayList();
}

// Waits until the station has evaluated a reading of the raw temperature
// `rawTemp`: a measurement message shows it, and the measurement time has
// moved on twice since (the second of those evaluations began after the
// reading that showed it). The station searches its viewer port in the
// four ports from `firstPort` (StationProcess::freeViewerPorts); the first
// of them that answers is watched. A test that changes the reading waits so
// for the station instead of for a time that a busy machine may not give it.
inline bool evaluatedReading(quint16 firstPort, qint32 rawTemp, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    const QByteArray raw = QByteArray::number(rawTemp);
    QByteArrayList times;
    while (t.elapsed() < timeoutMs) {
        QByteArrayList message;
        for (int i = 0; i < 4; ++i) {
            message = nextMessage(quint16(firstPort + i), int(std::max<qint64>(1, timeoutMs - t.elapsed())));
            if (!message.isEmpty())
                break;
        }
        if (message.size() < 3)
            continue;
        if (times.isEmpty() && message[2] != raw)
            continue;
        if (!times.contains(message[1]))
            times.append(message[1]);
        if (times.size() >= 3)
            return true;
    }
    return false;
}
