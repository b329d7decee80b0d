// Compression modes: named recipes (resolution and JPEG quality) for making a PDF smaller by
// re-encoding its page images. Three are built in; the list in force can be replaced once at
// start-up by JSON records stored under the user default "SqueezeModeDefinitions".
//
// Threads: every function may be called from any thread. The list in force is built once on
// first use and replaced as a whole under a lock; readers get a copy.
#pragma once

#include "foundation/json_value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

enum class SmartPDFSqueezeColors { colors, graytones, blackAndWhite };
enum class SmartPDFSqueezeMethod { best, original };
/// The identifiers of the built-in modes.
enum class SmartPDFSqueezePresetModes { strong, medium, low };

/// The case's text ("graytones"); these texts are the stored form.
QString squeezeColorsName(SmartPDFSqueezeColors colors);
QString squeezeMethodName(SmartPDFSqueezeMethod method);
QString squeezePresetModeName(SmartPDFSqueezePresetModes mode);
/// The case of exactly that text (case-sensitive); none for any other text.
std::optional<SmartPDFSqueezeColors> squeezeColorsFromName(const QString& name);
std::optional<SmartPDFSqueezeMethod> squeezeMethodFromName(const QString& name);
std::optional<SmartPDFSqueezePresetModes> squeezePresetModeFromName(const QString& name);

/// One compression mode. Immutable once made. Recompression reads `dpi` and `quality` only;
/// `colors` and `method` are stored and exchanged but change nothing.
class SmartPDFSqueezeMode {
public:
    SmartPDFSqueezeMode(
        int dpi, int quality, SmartPDFSqueezeColors colors, SmartPDFSqueezeMethod method, QString id, QString title);

    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    /// Target resolution, pixels per inch.
    int dpi() const { return m_dpi; }
    /// JPEG quality in percent (used as quality ÷ 100).
    int quality() const { return m_quality; }
    SmartPDFSqueezeColors colors() const { return m_colors; }
    SmartPDFSqueezeMethod method() const { return m_method; }

    /// Modes are the same mode when their identifiers are equal; nothing else is compared.
    friend bool operator==(const SmartPDFSqueezeMode& a, const SmartPDFSqueezeMode& b) { return a.m_id == b.m_id; }

    /// The record: "id", "title", "dpi", "quality", "colors", "method", in this order.
    JsonValue toJson() const;
    /// A record with all six keys of the right kinds (other keys ignored); none otherwise, with
    /// the reason (key names only, never values) in `error`.
    static std::optional<SmartPDFSqueezeMode> fromJson(const JsonValue& record, QString* error = nullptr);

    /// A JSON array of records; one bad record fails the whole list.
    static std::optional<std::vector<SmartPDFSqueezeMode>> listFromJson(
        const QByteArray& utf8, QString* error = nullptr);
    static QByteArray listToJson(const std::vector<SmartPDFSqueezeMode>& modes);

    /// The three built-in modes, strong, medium and low, titles localised.
    static std::vector<SmartPDFSqueezeMode> builtInModes();
    /// The modes in force: the built-in ones until replaced.
    static std::vector<SmartPDFSqueezeMode> presets();
    /// Replaces the modes in force as a whole.
    static void setPresets(std::vector<SmartPDFSqueezeMode> modes);
    /// The first mode in force whose identifier is exactly `id`.
    static std::optional<SmartPDFSqueezeMode> preset(const QString& id);

private:
    QString m_id;
    QString m_title;
    int m_dpi;
    int m_quality;
    SmartPDFSqueezeColors m_colors;
    SmartPDFSqueezeMethod m_method;
};

/// The user default holding the stored list of modes (JSON bytes or text).
inline constexpr const char* squeezeModeDefinitionsKey = "SqueezeModeDefinitions";

/// The start-up step of the defaults set-up: when the user default "SqueezeModeDefinitions"
/// holds data that reads as a list of modes, that list becomes the modes in force; when it does
/// not read, "Squeeze mode read error: " and the reason are logged at warning level and the
/// modes stay; without data nothing changes. Call once, before any page is built.
void setupSqueezeModeDefaults();
