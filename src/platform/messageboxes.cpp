#include "messageboxes.h"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace {

QMessageBox::Icon toQt(MessageBoxes::Icon icon) {
    switch (icon) {
    case MessageBoxes::Icon::Critical:
        return QMessageBox::Critical;
    case MessageBoxes::Icon::Exclamation:
        return QMessageBox::Warning;
    case MessageBoxes::Icon::Question:
        return QMessageBox::Question;
    case MessageBoxes::Icon::Information:
        return QMessageBox::Information;
    case MessageBoxes::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonChoice {
    QMessageBox::StandardButton button;
    MessageBoxes::Answer answer;
};

std::vector<ButtonChoice> buttonsOf(MessageBoxes::Buttons buttons) {
    using A = MessageBoxes::Answer;
    switch (buttons) {
    case MessageBoxes::Buttons::Ok:
        return {{QMessageBox::Ok, A::Ok}};
    case MessageBoxes::Buttons::OkCancel:
        return {{QMessageBox::Ok, A::Ok}, {QMessageBox::Cancel, A::Cancel}};
    case MessageBoxes::Buttons::YesNo:
        return {{QMessageBox::Yes, A::Yes}, {QMessageBox::No, A::No}};
    case MessageBoxes::Buttons::YesNoCancel:
        return {
            {QMessageBox::Yes, A::Yes}, {QMessageBox::No, A::No}, {QMessageBox::Cancel, A::Cancel}};
    }
    return {{QMessageBox::Ok, A::Ok}};
}

} // namespace

QString QtMessageBoxes::breakable(const QString &text) {
    QString out;
    out.reserve(text.size() + text.size() / LongestRun);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        out.append(c);
        // Never between the halves of a surrogate pair.
        if (run >= LongestRun && !c.isHighSurrogate()) {
            out.append(QChar(0x200B));
            run = 0;
        }
    }
    return out;
}

MessageBoxes::Answer QtMessageBoxes::show(QWidget *owner, const Request &request) {
    // Text to be copied (an address) is left whole: a space in it, even
    // one of no width, would go with the copy.
    QMessageBox box(toQt(request.icon), request.title,
                    request.selectable ? request.text : breakable(request.text),
                    QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    if (request.selectable)
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const std::vector<ButtonChoice> choices = buttonsOf(request.buttons);
    for (const ButtonChoice &choice : choices)
        box.addButton(choice.button);
    box.setDefaultButton(choices.front().button);
    for (const ButtonChoice &choice : choices) {
        if (choice.answer == request.defaultButton)
            box.setDefaultButton(choice.button);
    }
    // The last button is the one that means "do nothing": Cancel, No or Ok.
    box.setEscapeButton(choices.back().button);

    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const ButtonChoice &choice : choices) {
        if (choice.button == pressed)
            return choice.answer;
    }
    return choices.back().answer;
}
