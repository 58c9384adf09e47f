#include "startgate.h"

#include "form1.h"
#include "instanceguard.h"
#include "messageboxes.h"
#include "messagetexts.h"

namespace StartGate {

bool claim(InstanceGuard &instance, MessageBoxes &messages, const QString &programName,
           const Asking &asking) {
    switch (instance.claim()) {
    case InstanceGuard::Claim::Taken:
        return true;
    case InstanceGuard::Claim::Running:
        if (asking.bySession)
            return false;
        // The user was looking for the window that already runs.
        if (instance.askRunningInstance(asking.request, asking.activation) &&
            asking.quietWhenReached)
            return false;
        messages.show(nullptr, {MessageTexts::alreadyRunning(programName), Form1::Caption,
                                MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok,
                                MessageBoxes::Answer::Ok});
        return false;
    case InstanceGuard::Claim::Unavailable:
        messages.show(nullptr,
                      {MessageTexts::lockUnavailable(MessageTexts::fileCause(instance.failure())),
                       Form1::Caption, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok,
                       MessageBoxes::Answer::Ok});
        return false;
    }
    return false;
}

} // namespace StartGate
