#pragma once
// Texts the window shows that come to it in English: the product's fixed
// literals (format names, the list's status words) and the causes the core
// gives for a failure. Each has a key in the language file's [Mainform], so
// that they read in the language in use.

#include <QString>

class QWidget;

#include <functional>
#include <string>

namespace tavisk {

// The text of a key of [Mainform] in the language in use; empty when missing.
using MainformText = std::function<QString(const char* key)>;

// A fixed English literal of the product in the language in use; the literal
// itself when it has no key or the language file lacks it.
QString LiteralText(const QString& english, const MainformText& text);

// The core's English cause of a failure in the language in use. English keeps
// the core's words (the key's English value is "%1"); another language names
// the kind of fault in its own words, with the English details only where the
// cause is of no kind it knows.
QString CauseText(const std::string& cause, const MainformText& text);

// Gives every control of `window` that takes the focus and has no name of its
// own for screen readers the text it shows (without its mnemonic), or else its
// tooltip. Controls named by a label (a buddy) keep that. Run again after a
// language change.
void NameControlsForScreenReaders(QWidget* window);

} // namespace tavisk
