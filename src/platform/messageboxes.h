#pragma once

#include <QString>

class QWidget;

// The platform's modal message box, behind an interface so that a test can
// answer it. The answers carry the numbers the window's code compares with.
class MessageBoxes {
public:
    enum class Icon { None, Critical, Exclamation, Question, Information };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    struct Request {
        QString text;
        QString title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        // The button Enter presses; Ok or Yes when left at Ok.
        Answer defaultButton = Answer::Ok;
        // The text can be selected and copied, for an address the user has
        // to take elsewhere.
        bool selectable = false;
    };

    virtual ~MessageBoxes() = default;
    virtual Answer show(QWidget *owner, const Request &request) = 0;
};

// Real QMessageBox dialogs. Escape, and closing the box, answer Cancel where
// there is a Cancel button, No where there is only Yes and No, and Ok for a
// box with only Ok.
class QtMessageBoxes final : public MessageBoxes {
public:
    Answer show(QWidget *owner, const Request &request) override;

    // `text` with a zero-width space after every LongestRun characters of a
    // run without spaces (a long file name, a path), where the line may
    // break: the box grows with its longest unbreakable line, and a name of
    // 255 letters made it wider than the screen. Selectable text is shown
    // as it is.
    static QString breakable(const QString &text);
    static constexpr int LongestRun = 40;
};
