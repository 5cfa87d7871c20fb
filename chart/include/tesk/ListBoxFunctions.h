#pragma once

// Moving the selected items of a multiple-selection list box: one place up or down within it,
// or over to another list box. An item's data is its Qt::UserRole value and travels with it.
class QListWidget;

// Non-zero up moves up. FALSE when the list is empty, nothing is selected, or the first
// (moving up) or last (moving down) item is selected; TRUE after moving.
int ShiftSelItems(QListWidget* list, int up);

// Moves every selected item of from, in order, to the end of to (sorted when to sorts) and
// deletes it from from. TRUE when at least one item moved.
int MoveSelItems(QListWidget* from, QListWidget* to);
