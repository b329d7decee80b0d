/*
 * A run-time cast finds the registry; a null window gives null.
 */
#include "ui/toolkit/action_target_registry.h"

#include <QWidget>

ZRActionTargetRegistry* zrActionTargetRegistry(QWidget* window)
{
    return dynamic_cast<ZRActionTargetRegistry*>(window);
}
