/*
 * Puts fixed English texts and the core's failure causes into the language in use. Each is looked
 * up in a table of keys, and the caller's MainformText supplies that key's text; when that text is
 * empty, the English stays. LiteralText matches a whole trimmed literal. CauseText finds the first
 * listed phrase inside a cause and fills the %1 and %2 markers of the key's text.
 * NameControlsForScreenReaders sets accessible names from the controls' own texts and marks each
 * one, so a run after a language change can rename them.
 */
#include "gui/WindowTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <set>
#include <string_view>

namespace tavisk {

namespace {

// One literal of the product and its key. The trimmed text must equal `english` exactly, case
// included.
struct LiteralKey {
    std::string_view english;
    const char* key;
};

// The literals of the format table, the file dialog's filter and the merge list.
constexpr LiteralKey kLiteralKeys[] = {
    {"All supported formats", "Y0030"},
    {"MS PowerPoint 97-2003 Presentation", "Y0031"},
    {"MS PowerPoint Presentation", "Y0032"},
    {"MS PowerPoint Macro-Enabled Presentation", "Y0033"},
    {"MS PowerPoint 97-2003 Show", "Y0034"},
    {"MS PowerPoint Show", "Y0035"},
    {"MS PowerPoint Macro-Enabled Show", "Y0036"},
    {"MS Office PowerPoint 97-2003 Presentation (*.ppt)", "Y0041"},
    {"MS Office PowerPoint Presentation (*.pptx)", "Y0042"},
    {"MS Office PowerPoint Macro-Enabled Presentation (*.pptm)", "Y0043"},
    {"MS Office PowerPoint 97-2003 Slide Show (*.pps)", "Y0044"},
    {"MS Office PowerPoint Slide Show (*.ppsx)", "Y0045"},
    {"MS Office PowerPoint Macro-Enabled Slide Show (*.ppsm)", "Y0046"},
    {"Merging...", "Y0006"},
    {"Success", "Y0007"},
    {"Error", "Y0008"},
};

// A part of the core's cause that tells its kind, first match wins. With
// `detail`, what follows the part after ": " fills a %2 of the text.
struct CauseKey {
    std::string_view part;
    const char* key;
    bool detail = false;
};

// Searched from the top, and the first part found anywhere in the cause wins. A part that holds
// another must stand above it: "protected with a password and none was given" comes before
// "protected with a password", or the shorter part would take that cause.
constexpr CauseKey kCauseKeys[] = {
    {"none of the passwords given opens", "Y0113"},
    {"protected with a password and none was given", "Y0114"},
    {"encrypted data is damaged", "Y0115"},
    {"encrypted in a way this program cannot read", "Y0116", true},
    {"protected with a password", "Y0101"},
    {"is encrypted", "Y0101"},
    {"the file does not exist", "Y0102"},
    {"the file cannot be read", "Y0103"},
    {"changed while the merge was using the file", "Y0104"},
    {"could not be started in its sandbox", "Y0105"},
    {"needs LibreOffice", "Y0106"},
    {"LibreOffice could not convert", "Y0107"},
    {"LibreOffice did not finish", "Y0108"},
    {"stopped before LibreOffice", "Y0109"},
    {"inflates", "Y0110"},
    {"more than the limit", "Y0110"},
    {"zip directory cannot be read", "Y0111"},
    {"zip package cannot be opened", "Y0111"},
    {"is corrupt", "Y0111"},
    {"is missing", "Y0111"},
    {"not an Office", "Y0112"},
    {"zip entry", "Y0111"},
};

} // namespace

QString LiteralText(const QString& english, const MainformText& text)
{
    // Blanks are trimmed for the lookup only; the fallback returned is the untrimmed `english`.
    const std::string key = english.trimmed().toStdString();
    for (const LiteralKey& literal : kLiteralKeys) {
        if (literal.english == key) {
            const QString shown = text(literal.key);
            // A key the language file lacks gives an empty text, so the English literal is shown
            // instead.
            return shown.isEmpty() ? english : shown;
        }
    }
    return english;
}

QString CauseText(const std::string& cause, const MainformText& text)
{
    const QString english = QString::fromStdString(cause);
    // An empty cause is returned empty, and no key is looked up.
    if (cause.empty())
        return english;
    // The key used for a cause that contains none of the listed parts.
    const char* key = "Y0100";
    QString detail;
    for (const CauseKey& kind : kCauseKeys) {
        // A case-sensitive search for the part anywhere in the cause.
        if (const std::size_t at = cause.find(kind.part); at != std::string::npos) {
            key = kind.key;
            const std::size_t rest = at + kind.part.size();
            // Example: for a cause ending "encrypted in a way this program cannot read: XYZ", the
            // detail is "XYZ". Without ": " right after the part, the detail stays empty and %2 is
            // filled with nothing.
            if (kind.detail && cause.compare(rest, 2, ": ") == 0)
                detail = QString::fromStdString(cause.substr(rest + 2));
            break;
        }
    }
    const QString shown = text(key);
    // A key with no text in the language file shows the core's English cause unchanged.
    if (shown.isEmpty())
        return english;
    // Each marker is filled once, so a path or detail holding "%1" stays as it is.
    QString filled;
    // Example: the text "%1 (%2)" with cause C and detail D gives "C (D)". A "%3", or a "%" at the
    // very end, is copied as it is.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('%') && i + 1 < shown.size()
            && (shown[i + 1] == QLatin1Char('1') || shown[i + 1] == QLatin1Char('2'))) {
            // %1 always takes the whole English cause, not just the matched part.
            filled += shown[i + 1] == QLatin1Char('1') ? english : detail;
            ++i;
        } else {
            filled += shown[i];
        }
    }
    return filled;
}

void NameControlsForScreenReaders(QWidget* window)
{
    // Controls named by a label as its buddy are skipped below, so a screen reader keeps the
    // label's text for them.
    std::set<const QWidget*> labelled;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr)
            labelled.insert(label->buddy());
    }
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Controls that never take the focus get no name here.
        if (widget->focusPolicy() == Qt::NoFocus || labelled.contains(widget))
            continue;
        // Names set by hand stay; names given here follow the language.
        if (!widget->accessibleName().isEmpty() && !widget->property("taviskAutoName").toBool())
            continue;
        QString name;
        // A button is named by its text; a label by its first line only.
        if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            name = button->text();
        else if (const auto* label = qobject_cast<QLabel*>(widget))
            name = label->text().section(QLatin1Char('\n'), 0, 0);
        // A button that only shows "..." says nothing, so its tooltip names it instead.
        if (name.trimmed().isEmpty() || name == QLatin1String("..."))
            name = widget->toolTip();
        name.remove(QLatin1Char('&'));
        if (name.trimmed().isEmpty())
            continue;
        widget->setAccessibleName(name.trimmed());
        // This mark lets a later run, after a language change, replace the name, while names set
        // by hand are left alone.
        widget->setProperty("taviskAutoName", true);
    }
}

} // namespace tavisk
