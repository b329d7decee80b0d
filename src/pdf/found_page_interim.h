// Interim text layer records, replaced by the records' own header once it is merged. Only the
// fields the page and its text layer read are declared.
#pragma once

#include <QString>

#include <optional>
#include <vector>

struct SmartFoundBox {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<double> h;
};

struct SmartFoundSize {
    std::optional<double> h;
    std::optional<double> w;
};

struct SmartFoundItem {
    std::optional<SmartFoundBox> box;
    std::optional<QString> text;
};

struct SmartFoundPage {
    std::optional<SmartFoundSize> size;
    std::optional<std::vector<SmartFoundItem>> items;
};
