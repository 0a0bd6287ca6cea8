#pragma once
// The question a failed check before writing asks in the window: the slip,
// then whether to write anyway, with No the default, so that Enter keeps
// the image as it is.

#include <QString>
#include <string>

#include "actions/edit/PreWriteCheck.h"
#include "dialogs/EightBit.h"
#include "dialogs/Prompt.h"

inline bool WriteAnyway(QWidget* owner, const std::string& message) {
    using qm::gui::Prompt;
    const QString text =
        qm::gui::MessageToQString(message) + QStringLiteral("\n\nWrite it anyway?");
    return Prompt::Message(owner, text, QLatin1String(qm::kPreWriteCheckCaption),
                           qm::gui::PromptIcon::Warning, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) == QMessageBox::Yes;
}
