// An open library with its import module, inspector panels made for the tests (a label, and for
// the date, amount and tax panels a field that says which key it edits and reports its focus as
// the real panels do), and documents with a PDF written by the test.
#pragma once

#include "event_wait.h"
#include "import/import_module_fixture.h"
#include "widget_test_helpers.h"

#include "browse/detail_values.h"
#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "model/document_assets.h"
#include "model/settings_schema.h"
#include "ui/detail/pdf_pane.h"
#include "ui/inspector/panel_factory.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/text_field.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/view_controller.h"
#include "zimkit/decimal.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QVBoxLayout>

/// A panel with its name and, when given a key, one field for it with a focus tag.
class TestPanel : public ZRViewController {
public:
    TestPanel(ZRQuorvelLibrary* library, QString name, QString key = QString(), int tag = 0)
        : ZRViewController(library)
        , name(std::move(name))
        , key(std::move(key))
        , tag(tag)
    {
    }
    const QString name, key;
    const int tag;
    ZRTextField* field = nullptr;

protected:
    QWidget* loadView() override
    {
        auto* view = new ZRView;
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new QLabel(name, view));
        if (!key.isEmpty()) {
            field = new ZRTextField(view);
            field->setObjectName(key + QStringLiteral("Field"));
            field->setProperty("tag", tag);
            field->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.") + key);
            layout->addWidget(field);
            connect(field, &ZRTextField::textFieldDidBecomeFirstResponder, this, [](ZRTextField* f) {
                QVNotificationCenter::defaultCenter().post(NOTIFICATION_didActivateTextField(),
                    QVariant::fromValue<QObject*>(f),
                    { { QStringLiteral("field"), QVariant::fromValue<QObject*>(f) } });
            });
            connect(field, &ZRTextField::textFieldWillResignFirstResponder, this, [](ZRTextField* f) {
                QVNotificationCenter::defaultCenter().post(NOTIFICATION_didDeactivateTextField(),
                    QVariant::fromValue<QObject*>(f),
                    { { QStringLiteral("field"), QVariant::fromValue<QObject*>(f) } });
            });
        }
        return view;
    }
};

/// The test panel named `name` among `panels`, or null.
inline TestPanel* findTestPanel(const QList<ZRViewController*>& panels, const QString& name)
{
    for (ZRViewController* p : panels)
        if (auto* t = dynamic_cast<TestPanel*>(p); t && t->name == name)
            return t;
    return nullptr;
}

/// The standard panels plus test panels for every other name; the names in `leaveOut` have none.
inline std::shared_ptr<ZRInspectorPanelFactory> testPanels(const QStringList& leaveOut = {})
{
    const auto standard = zrStandardInspectorPanels();
    auto factory = std::make_shared<ZRInspectorPanelFactory>();
    for (const QString& name : standard->registeredNames())
        if (!leaveOut.contains(name))
            factory->registerPanel(
                name, [standard, name](ZRQuorvelLibrary* l) { return standard->makePanel(name, l); });
    const struct {
        const char* name;
        const char* key;
        int tag;
    } panels[] = {
        { "ZRInfoInOutDoc", "", 0 },
        { "ZRInfoReference", "name", 2 },
        { "ZRInfoDate", "date", 4 },
        { "ZRInfoGross", "gross", 5 },
        { "ZRInfoTaxValues", "tax", 6 },
        { "ZRInfoContact", "contact", 7 },
        { "ZRInfoCategory", "", 0 },
        { "ZRInfoTags", "", 0 },
        { "ZRInfoNotes", "notes", 8 },
        { "ZRInfoPayment", "paymentDate", 9 },
        { "ZRInfoBank", "", 0 },
        { "ZRInfoDebug", "", 0 },
    };
    for (const auto& panel : panels) {
        const QString name = QString::fromLatin1(panel.name);
        if (leaveOut.contains(name))
            continue;
        factory->registerPanel(
            name, [name, key = QString::fromLatin1(panel.key), tag = panel.tag](ZRQuorvelLibrary* l) {
                return ZRViewController::create<TestPanel>(l, name, key, tag);
            });
    }
    return factory;
}

/// A one-page PDF with an invoice's date and total, written by Qt's PDF writer.
inline QByteArray invoicePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(QPointF(60, 80), QStringLiteral("Hardware Store"));
    painter.drawText(QPointF(60, 140), QStringLiteral("Invoice R-2024-117"));
    painter.drawText(QPointF(380, 140), QStringLiteral("Date: 17.05.2024"));
    painter.drawText(QPointF(60, 220), QStringLiteral("2 x Screws"));
    painter.drawText(QPointF(430, 220), QStringLiteral("100.00"));
    painter.drawText(QPointF(60, 250), QStringLiteral("VAT 19%"));
    painter.drawText(QPointF(430, 250), QStringLiteral("19.00"));
    painter.drawText(QPointF(60, 290), QStringLiteral("Total EUR"));
    painter.drawText(QPointF(430, 290), QStringLiteral("119.00"));
    painter.end();
    return bytes;
}

inline Decimal decimal(const char* text) { return *Decimal::fromString(QString::fromLatin1(text)); }

/// A found amount of `text`.
inline ZROverlayValue foundAmount(const char* text)
{
    return std::make_shared<ZRFoundNumber>(*amountIntegerValue(decimal(text)), 2);
}

/// Records the highlight notices.
struct HighlightRecorder {
    QList<QVariantMap> posted;
    QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldUpdateValueHighlights(), [this](const QVNotification& n) { posted.append(n.userInfo); });
};
