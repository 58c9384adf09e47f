#pragma once

class QCoreApplication;

// The whole interface is Spanish, so Qt's own texts (dialog buttons, the
// editor's context menu) are too, whatever the system's locale. Returns
// whether Qt's Spanish translations were found.
bool installSpanishTranslations(QCoreApplication &app);
