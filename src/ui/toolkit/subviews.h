// Walking a view's tree: the application-support call that runs a block on every subview.
#pragma once

#include <functional>

class QWidget;

/// Runs `block` on every widget below `view` (children before their own children, in child
/// order), not on `view` itself. A block may delete or hide the widget it is given: deleted
/// widgets are skipped, and a deleted widget's children are not visited. Main thread.
void visitSubviewsAndPerformBlock(QWidget* view, const std::function<void(QWidget*)>& block);
