// The application's own defaults: registering their fallbacks at every start, the one-time
// upgrade of the stored defaults to layout version 2, the stored compression modes and the
// observer that stores the recognition-language setting a notification delivers.
#pragma once

#include <QString>

/// Registers and upgrades the defaults; run once at start before any other read of them. Logs the
/// listing of the defaults before and after. Each call adds one more languages observer.
void setupDefaults();

/// The notification whose object (a text) becomes the stored "languages" setting.
QString ZimOCRDidUpdateLanguages();

/// The keys of the application's defaults catalogue.
namespace QvDefaultsKey {
inline constexpr const char* appUserDefaultsVersion = "AppUserDefaultsVersion";
inline constexpr const char* sidebarVisible = "SidebarVisible";
inline constexpr const char* visionLanguage = "VisionLanguage";
inline constexpr const char* visionGuessLanguage = "VisionGuessLanguage";
inline constexpr const char* visionBest = "VisionBest";
inline constexpr const char* visionLangCorrection = "VisionLangCorrection";
inline constexpr const char* languages = "languages";
inline constexpr const char* ocrEngine = "OCREngine";
inline constexpr const char* screenshotOrderOut = "ScreenshotOrderOut";
inline constexpr const char* squeezeMode = "SqueezeMode";
inline constexpr const char* squeezeModeDefinitions = "SqueezeModeDefinitions";
inline constexpr const char* limitPageSize = "LimitPageSize";
inline constexpr const char* insertNewPagesOnTop = "InsertNewPagesOnTop";
inline constexpr const char* saveAsPDFA = "SaveAsPDFA";
inline constexpr const char* saveAsPDFLinearized = "SaveAsPDFLinearized";
inline constexpr const char* actionReplace = "ActionReplace";
inline constexpr const char* appWindowsState = "AppWindowsState";
inline constexpr const char* useBuildNumber = "UseBuildNumber";
inline constexpr const char* syncIgnoreTimeInterval = "SyncIgnoreTimeInterval";
inline constexpr const char* syncIgnoreFileChanges = "SyncIgnoreFileChanges";
inline constexpr const char* syncIgnoreWindowActive = "SyncIgnoreWindowActive";
inline constexpr const char* cid = "cid";
} // namespace QvDefaultsKey
