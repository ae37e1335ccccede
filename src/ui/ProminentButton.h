#pragma once

class QPushButton;

// The accent-filled look of a main action; the button is also the dialog's default.
void makeProminent(QPushButton* button);
