/*
 * Works out what the merge list's commands do to its rows without touching a widget: each command
 * takes the selection flags (and names for sorting) and returns a new order of former indexes with
 * the selection each place ends up with, which the widget code then applies. StartArrangement and
 * Exchange are the shared steps for the moves that swap rows in place. The removal plan, the
 * extension rule and the test for dropped files work on plain values the same way.
 */
#include "gui/MergeListRules.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <utility>

namespace tavisk {

namespace {

// The unchanged list: order[i] == i and the selection as given.
ListArrangement StartArrangement(const std::vector<bool>& selected)
{
    ListArrangement rows;
    rows.order.resize(selected.size());
    std::iota(rows.order.begin(), rows.order.end(), 0);
    rows.selected = selected;
    return rows;
}

// Swaps both the row and its selection flag, so order and selected stay in step.
void Exchange(ListArrangement& rows, std::size_t a, std::size_t b)
{
    std::swap(rows.order[a], rows.order[b]);
    const bool selectedA = rows.selected[a];
    rows.selected[a] = rows.selected[b];
    rows.selected[b] = selectedA;
}

} // namespace

ListArrangement MoveSelectionUp(const std::vector<bool>& selected)
{
    ListArrangement rows = StartArrangement(selected);
    std::vector<std::size_t> moved;
    // Starts at the second row, so the top row never moves up by itself. With only row 1 of three
    // selected: order becomes [1,0,2] and only the top place is selected.
    for (std::size_t i = 1; i < rows.order.size(); ++i) {
        if (rows.selected[i]) {
            moved.push_back(i - 1);
            Exchange(rows, i, i - 1);
        }
    }
    for (const std::size_t i : moved)
        rows.selected[i] = true;
    return rows;
}

ListArrangement MoveSelectionTo(const std::vector<bool>& selected, int before)
{
    const int count = static_cast<int>(selected.size());
    // The loop runs to `count` inclusive so that `before == count` puts the block at the end. With
    // selection {F,T,F,T} and before 0 the order is [1,3,0,2] with the first two places selected.
    before = std::clamp(before, 0, count);
    ListArrangement rows;
    std::vector<int> block;
    for (int i = 0; i < count; ++i) {
        if (selected[static_cast<std::size_t>(i)])
            block.push_back(i);
    }
    for (int i = 0; i <= count; ++i) {
        if (i == before) {
            rows.order.insert(rows.order.end(), block.begin(), block.end());
            rows.selected.insert(rows.selected.end(), block.size(), true);
        }
        if (i < count && !selected[static_cast<std::size_t>(i)]) {
            rows.order.push_back(i);
            rows.selected.push_back(false);
        }
    }
    return rows;
}

ListArrangement SortByName(const std::vector<RowName>& rows, const std::vector<bool>& selected)
{
    // The "C" locale compares code points and knows no numeric mode; a system
    // without a locale sorts as English does.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QString, QString>> keys;
    keys.reserve(rows.size());
    for (const RowName& row : rows)
        keys.emplace_back(QString::fromStdString(row.fileName), QString::fromStdString(row.path));
    ListArrangement sorted = StartArrangement(selected);
    // Sorts former indexes through keys converted once; a tie on the file name falls to the path,
    // and a tie on both keeps the former order because the sort is stable.
    std::stable_sort(sorted.order.begin(), sorted.order.end(), [&](int a, int b) {
        const auto& [nameA, pathA] = keys[static_cast<std::size_t>(a)];
        const auto& [nameB, pathB] = keys[static_cast<std::size_t>(b)];
        if (const int byName = collator.compare(nameA, nameB); byName != 0)
            return byName < 0;
        return collator.compare(pathA, pathB) < 0;
    });
    // Each place takes the selection of the row that now stands there.
    for (std::size_t i = 0; i < sorted.order.size(); ++i)
        sorted.selected[i] = selected[static_cast<std::size_t>(sorted.order[i])];
    return sorted;
}

ListArrangement MoveSelectionDown(const std::vector<bool>& selected)
{
    ListArrangement rows = StartArrangement(selected);
    std::vector<std::size_t> moved;
    // Walks from the second-to-last row up to the first, so the last row never moves down; with
    // fewer than two rows the loop does not run.
    for (std::size_t i = rows.order.size() >= 2 ? rows.order.size() - 1 : 0; i-- > 0;) {
        if (rows.selected[i]) {
            moved.push_back(i + 1);
            Exchange(rows, i, i + 1);
        }
    }
    for (const std::size_t i : moved)
        rows.selected[i] = true;
    return rows;
}

RemovalPlan PlanRemoval(const std::vector<bool>& selected, int previousLastRemovedIndex)
{
    RemovalPlan plan;
    plan.lastRemovedIndex = previousLastRemovedIndex;
    std::vector<bool> remainingSelected;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (selected[i]) {
            // The row is deleted while every earlier selected row is gone already,
            // so it stands where the rows kept so far end.
            plan.lastRemovedIndex = static_cast<int>(plan.remaining.size());
        } else {
            plan.remaining.push_back(static_cast<int>(i));
        }
    }
    return plan;
}

std::string FileExtension(std::string_view path)
{
    // Both slash kinds end a component, so a dot in a folder name is never taken: "a.b/notes" has
    // no extension, "deck.old.pptx" gives ".pptx" and ".hidden" gives all of ".hidden".
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::string_view name = nameStart == std::string_view::npos ? path : path.substr(nameStart + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

bool IsAcceptedDroppedFile(std::string_view path, const std::vector<std::string>& inputExtensions)
{
    const std::string extension = FileExtension(path);
    // Equal lengths and equal bytes after tolower on unsigned values; an accepted entry of another
    // length never matches.
    const auto sameIgnoringCase = [&extension](const std::string& accepted) {
        return std::equal(extension.begin(), extension.end(), accepted.begin(), accepted.end(),
                          [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    };
    // A file with no extension is never taken, whatever the list holds.
    return !extension.empty() && std::any_of(inputExtensions.begin(), inputExtensions.end(), sameIgnoringCase);
}

} // namespace tavisk
