// Matching of named view attributes (the runtime attributes a view is configured with) against
// lists of accepted names, each list with the action it runs.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

/// One list of accepted attribute names (lower case) and what setting any of them does.
struct ZimIBKeyAction {
    QStringList names;
    std::function<void()> action;
};

/// Runs the action of the first list that holds `key`, compared without regard to case; answers
/// whether a list matched. A key that matches no list changes nothing.
bool handleIBKey(const QString& key, std::initializer_list<ZimIBKeyAction> table);
