#pragma once
// The show view beside the merge list: the merged show slide by slide before
// it is written. Its model reads the checked rows, their slide ranges, the
// slide counts the Slides column has read and the merge options, and turns
// them into the result's slides with ResultSlides, the way the engine will
// merge them. Every change of the list or the options rebuilds it on the next
// turn of the event loop. Edits in the view go back into the list: a slide
// checked in or out edits its row's range, a group dragged elsewhere moves its
// row, a slide dragged into another place splits rows (the same file twice,
// each with its range).

#include "merge/ResultSlides.h"

#include <QAbstractScrollArea>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QTimer;

namespace tavisk {

class TMainForm;

struct ShowCard {
    ResultSlide::Kind kind = ResultSlide::Kind::Source;
    // The slide's number in its deck; 0 for a title slide.
    int slide = 0;
    // Its number in the result; 0 when it is not known yet or not taken.
    int number = 0;
    // In the result; a slide of the deck the range leaves out is not.
    bool taken = true;
};

struct ShowGroup {
    // The list row; -1 for the base deck.
    int row = -1;
    QString path;
    std::optional<int> count;
    bool selectsNone = false;
    // The result's slides of the group in their order, then the deck's
    // slides its range leaves out, in deck order.
    std::vector<ShowCard> cards;

    bool Base() const { return row < 0; }
    // The deck numbers of the slides taken, in the result's order.
    std::vector<int> TakenSlides() const;
};

class ShowViewModel : public QObject {
    Q_OBJECT
public:
    explicit ShowViewModel(TMainForm& form, QObject* parent = nullptr);

    const std::vector<ShowGroup>& Groups() const { return m_groups; }
    // The number of slides in the result; 0 while a count is not known.
    int ResultCount() const { return m_resultCount; }

    // Rebuilds now (a change of the list does it on the next turn of the event loop).
    void Rebuild();

    // Checks the slide of a card in or out of its row's range. Leaving out a
    // row's last slide unchecks the row.
    void ToggleCard(int group, int card);
    // Moves a group's row before the row of group `before` (after the last
    // row when `before` is the number of groups).
    // True when it moved.
    bool MoveGroup(int group, int before);
    // Moves the taken slide of a card to stand before the `before`-th taken
    // slide of group `target` (after its last with the number taken). Within
    // its own group the range is reordered; elsewhere the slide gets a row of
    // its own (the same file again) and a target group cut in two becomes two
    // rows of its file.
    void MoveCard(int group, int card, int target, int before);

signals:
    void Rebuilt();

private:
    void Schedule();
    bool Editable(int group) const;

    TMainForm& m_form;
    QTimer* m_timer;
    std::vector<ShowGroup> m_groups;
    int m_resultCount = 0;
    // The base deck of the last rebuild.
    QString m_base;
};

class ShowView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ShowView(TMainForm& form, QWidget* parent = nullptr);

    ShowViewModel* Model() const { return m_model; }
    // Texts in the language in use.
    void ApplyLanguage();

    // Where things are on the viewport (scrolled as it is); empty when not there.
    QRect HeadingRect(int group) const;
    QRect CardRect(int group, int card) const;
    QRect CheckRect(int group, int card) const;
    // Scrolls so that the group's heading is in view.
    void ScrollToGroup(int group);
    // The decks on the screen are drawn first: told to the window's pictures
    // once the view has come to rest (the top group last, so it comes first).
    void PreferVisibleDecks();
    // The card the keys work on: arrows move it, Space checks its slide in or
    // out, Ctrl+Up and Ctrl+Down move its group. (-1, -1) when there is none.
    std::pair<int, int> CurrentCard() const;
    void SetCurrentCard(int group, int card) { MakeCurrent(group, card, true); }
    // The text the view gives a card (its tooltip and what tests read).
    QString CardText(int group, int card) const;
    QString HeadingText(int group) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct GroupPlace {
        QRect area;
        QRect heading;
        QRect note;
        std::vector<QRect> cards;
    };
    struct Hit {
        int group = -1;
        int card = -1;
        bool heading = false;
        bool check = false;
    };
    struct Drop {
        int group = -1;
        int before = 0;
        QRect mark;
    };

    QString Text(const char* key, const char* fallback) const;
    void Relayout();
    Hit HitAt(QPoint viewportPoint) const;
    std::optional<Drop> DropAt(QPoint viewportPoint) const;
    QPoint Content(QPoint viewportPoint) const;
    QRect OnViewport(QRect contentRect) const;
    void DrawCard(QPainter& painter, const ShowGroup& group, const ShowCard& card, QRect rect) const;
    void PictureArrived(const QString& deck, int slide);
    // `reveal`: scrolled into view.
    void MakeCurrent(int group, int card, bool reveal);

    TMainForm& m_form;
    ShowViewModel* m_model;
    std::vector<GroupPlace> m_places;
    int m_contentHeight = 0;
    // The press that may become a drag.
    std::optional<Hit> m_pressed;
    QPoint m_pressAt;
    bool m_dragging = false;
    std::optional<Drop> m_drop;
    QTimer* m_preferTimer;
    // The current card, kept across rebuilds by its row, kind and slide.
    int m_currentRow = -2;
    ResultSlide::Kind m_currentKind = ResultSlide::Kind::Source;
    int m_currentSlide = 0;
    int m_perLine = 1;
    // What was last preferred: deck and first slide on the screen, top to bottom.
    std::vector<std::pair<QString, int>> m_preferred;
};

} // namespace tavisk
