#pragma once
// What the merge engine asks of the front end that runs it. The desktop program
// carries each call out on its window thread (blocking where the engine must
// wait); the command-line program prints progress instead.

#include <string>

namespace tavisk {

// The user's answer when a source protected with a password asks for it.
struct PasswordAnswer {
    enum class Kind { Given, SkipFile, SkipAll };
    Kind kind = Kind::SkipFile;
    std::string password; // with Given
};

class MergeHost {
public:
    virtual ~MergeHost() = default;

    // Writes a status text ("Merging...", "Success", "Error") into the Status
    // cell of list row `row`.
    virtual void SetRowStatus(int row, const std::string& status) = 0;
    // Repaints the merge list.
    virtual void RefreshList() = 0;
    // Switches the progress animation of the row being merged.
    virtual void SetProgressTimer(bool on) = 0;
    // Switches the timer that keeps the automated program's windows hidden.
    virtual void SetHideTimer(bool on) = 0;
    // Makes the automated application's main window, the top-level window
    // titled `caption`, a child of one of two panels that are never seen
    // (1 for the source application's, 2 for the target's). Front ends without
    // such panels do nothing.
    virtual void AdoptApplicationWindow(const std::string& /*caption*/, int /*panel*/) {}
    // Shows and closes the "saving" overlay.
    virtual void ShowSavingOverlay() = 0;
    virtual void CloseSavingOverlay() = 0;
    // Shows a notice and returns when the user has closed it.
    virtual void ShowNotice(const std::string& text) = 0;
    // Why the source of list row `row` failed, in plain words (file, part, cause).
    // The window has no place for it beyond the event log; a console prints it.
    virtual void ReportError(int /*row*/, const std::string& /*message*/) {}
    // The source of list row `row` went through: `merged` of its slides are in
    // the output, `lost` could not be pasted (each reported by ReportError). A
    // single source copied as it is reports 0 and 0.
    virtual void SourceDone(int /*row*/, int /*merged*/, int /*lost*/) {}
    // Why the job as a whole failed (the output could not be made or saved).
    virtual void ReportJobError(const std::string& /*message*/) {}
    // The source of list row `row` at `path` is protected with a password to
    // open, and none of the job's passwords opens it; `wrongBefore` when the
    // last answer for it was wrong. `row` is -1 for the base deck. Blocks until
    // the user answers. Front ends that cannot ask skip the file.
    virtual PasswordAnswer AskPassword(int /*row*/, const std::string& /*path*/, bool /*wrongBefore*/) { return {}; }
    // False for a front end that has nobody to ask at all (a console run not
    // told to ask on its terminal): AskPassword is then never called, and a
    // protected source fails because no password is known rather than as one
    // the user passed over.
    virtual bool CanAskPassword() const { return true; }
};

} // namespace tavisk
