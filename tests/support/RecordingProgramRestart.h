#pragma once

#include "platform/ProgramRestart.h"

#include <QDir>
#include <QFile>
#include <QList>

// Records the update restarts the station schedules, with what the update
// file held at that moment, and the folder tests it asks for; schedules and
// removes nothing, and refuses the folder or the start of the helper when
// told to.
class RecordingProgramRestart : public ProgramRestart
{
public:
    QString schedule(const Plan &plan) override
    {
        QFile f(QDir(plan.directory).filePath(plan.update));
        plans.append(plan);
        updates.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        executable.append(f.permissions() & QFileDevice::ExeOwner ? true : false);
        return startRefusal;
    }
    QString removeCutOffReplace(const QString &) override { return {}; }
    // Says `refusal` for every folder and records what was asked.
    QString cannotReplace(const QString &executable, qint64 bytes) override
    {
        folderTests.append({executable, bytes});
        return refusal;
    }
    struct FolderTest
    {
        QString executable;
        qint64 bytes = 0;
    };
    QString refusal; // empty: the folder takes the update
    QList<FolderTest> folderTests;
    QList<Plan> plans;
    QList<QByteArray> updates;
    QList<bool> executable; // the update was executable when scheduled
    // The helper's start fails with this reason (a schedule is recorded
    // all the same); empty: it starts.
    QString startRefusal;
};
