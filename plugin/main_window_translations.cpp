#include "plugin/main_window_translations.h"

#include <QtGlobal>

// Q_INIT_RESOURCE and Q_CLEANUP_RESOURCE declare the functions rcc made for the resource file, so
// they must be used outside any namespace.
static void initKinolytLinkTranslations() { Q_INIT_RESOURCE(kinolyt_link_translations); }
static void cleanupKinolytLinkTranslations() { Q_CLEANUP_RESOURCE(kinolyt_link_translations); }

namespace kinolyt::plugin {

void InitTranslationResources() { initKinolytLinkTranslations(); }
void CleanupTranslationResources() { cleanupKinolytLinkTranslations(); }

}  // namespace kinolyt::plugin
