/*
 * Makes sure an install id is stored, then hands it to the CrashReporter singleton with the logger
 * and build settings.
 */
#include "app/crash/init_crash_reporter.h"

#include "app/crash/crash_reporter.h"
#include "base/logging/logger.h"
#include "base/strings/uuid.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"

namespace vopa {

void InitCrashReporter(bool uploadMode) {
    Preferences& preferences = Preferences::Instance();
    // Written only when empty: a fresh id at each start would make one installation look like
    // many.
    if (preferences.GetCrashReporterId().empty()) {
        preferences.SetString(preference_keys::kCrashReporterId, UuidToString(Uuid::Generate()));
    }
    const QString installId = QString::fromStdString(preferences.GetCrashReporterId());
    CrashReporterOptions options;
    options.uploadMode = uploadMode;
    CrashReporter::Instance()->Init(Logger::Instance()->GetComponent(""), QStringLiteral("vopa-pc-viewer"),
                                    QStringLiteral(VOPA_CRASH_APP_SECRET), installId, options);
}

}  // namespace vopa
