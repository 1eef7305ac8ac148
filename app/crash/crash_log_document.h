#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vopa {

// What one crash report says besides its dump.
struct CrashReportFacts {
    QString dumpId;          // the dump's file name without ".dmp"
    QDateTime modified;      // the dump's last modification
    QString applicationVersion;
    QString systemVersion;
    QString installId;
    QByteArray dump;         // the whole file
    QByteArray supportLog;   // UTF-8, personal data masked
    QString minidumpAttachmentId;  // fresh braced UUIDs, one per attachment
    QString logAttachmentId;
};

// The service's log document of one dump: the error log, the minidump
// attachment and the log-text attachment, timestamps in UTC ("…Z").
QByteArray CrashLogDocument(const CrashReportFacts& facts);

}  // namespace vopa
