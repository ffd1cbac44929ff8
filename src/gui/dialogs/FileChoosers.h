#pragma once
// The single-file choosers of the window: a file to open (a job file, a base
// deck) and a file to save (a job file). Tests answer them in advance, as they
// answer the boxes of MessageBoxes.

#include <QString>

class QWidget;

namespace tavisk {

class FileChoosers {
public:
    // An existing file, or empty when cancelled. `filter` as QFileDialog takes it.
    static QString OpenFile(QWidget* parent, const QString& title, const QString& filter, const QString& folder = {});
    // A file name to write (it may exist), or empty when cancelled; `suffix`
    // ("json") is added to a name given without one.
    static QString SaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix);

    // --- Hooks for tests -------------------------------------------------
    // The next result of OpenFile / SaveFile (empty: cancelled), first in, first out.
    static void SetNextOpenFile(const QString& file);
    static void SetNextSaveFile(const QString& file);
    static void ResetHooks();
};

} // namespace tavisk
