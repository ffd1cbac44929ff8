#pragma once
// The merge list's rules that need no widget: how rows move, which rows a
// removal deletes and which dropped files are taken. The folder search is
// merge/SourceSearch.h.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavisk {

// A list's rows after a command: order[i] is the former index of the row that
// now stands at i; selected[i] tells whether the row at i is selected.
struct ListArrangement {
    std::vector<int> order;
    std::vector<bool> selected;

    bool operator==(const ListArrangement&) const = default;
};

// Move up: every selected row from the second on is exchanged with the row
// above it, top to bottom, and each place a row moved to ends up selected. A
// selected block at the top therefore rotates instead of staying put.
ListArrangement MoveSelectionUp(const std::vector<bool>& selected);

// Move down: the mirror image, bottom to top.
ListArrangement MoveSelectionDown(const std::vector<bool>& selected);

// The selected rows as one block, in their order, placed where the row with
// former index `before` stood (at the end when `before` is the row count or
// more); the other rows keep their order. The block stays selected. A drop
// onto the list and Move to top / Move to bottom.
ListArrangement MoveSelectionTo(const std::vector<bool>& selected, int before);

// A row as Sort by name sees it.
struct RowName {
    std::string fileName;
    std::string path;
};

// Sort by name: natural order of the file names ("2-x" before "10-x", letter
// case aside), then of the paths; rows that compare equal keep their order.
// Each row keeps its selection.
ListArrangement SortByName(const std::vector<RowName>& rows, const std::vector<bool>& selected);

// What Remove does to a list whose selection is `selected`.
struct RemovalPlan {
    // Former indexes of the rows that stay, in order.
    std::vector<int> remaining;
    // The index of the last deleted row as it stood when it was deleted; the
    // previous value when nothing is selected.
    int lastRemovedIndex = 0;
};

// Deletes the first selected row again and again until none is selected.
RemovalPlan PlanRemoval(const std::vector<bool>& selected, int previousLastRemovedIndex);

// The extension of a file name: from the last dot of its last component on,
// empty when it has none.
std::string FileExtension(std::string_view path);

// A dropped file is taken when its extension equals one of `inputExtensions`
// regardless of letter case (".PPTX" is taken as ".pptx"), as the add-file
// dialog and the folder search take it.
bool IsAcceptedDroppedFile(std::string_view path, const std::vector<std::string>& inputExtensions);

// The paths of the rows in the list, compared exactly (letter case included):
// no two rows may have the same path.
class PathIndex {
public:
    bool Contains(const std::string& path) const { return m_paths.contains(path); }
    void Add(const std::string& path) { m_paths.insert(path); }
    void Remove(const std::string& path) { m_paths.erase(path); }
    void Clear() { m_paths.clear(); }

private:
    std::unordered_set<std::string> m_paths;
};

} // namespace tavisk
