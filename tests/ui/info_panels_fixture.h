// A receipt of an open library shown in one inspector panel made by the test, with the library's
// undo manager, for the date, payment, amount and tax panel tests.
#pragma once

#include "detail_fixture.h"

#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_values.h"
#include "settings/tax_rate.h"
#include "store/undo_manager.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/inspector/listed_view.h"
#include "ui/inspector/panel_support.h"

#include <QSignalSpy>

#include <functional>

class InfoPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shared = SettingsSchema::qvSingletonWithMoc(moc());
        receipt = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("receipt"), QStringLiteral("Receipt"));
        receipt->setCurrencyCode(defaultCurrencyCode(*receipt));
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        undo()->removeAllActions();
    }
    void TearDown() override
    {
        if (panel) {
            panel->setRepresentedObject(QVariant());
            delete panel;
        }
    }

    /// The panel of class T showing `document` (the receipt by default) in a window of its own.
    template <class T> T* make(DocumentSchema* document = nullptr, int width = 320)
    {
        T* made = ZRViewController::create<T>(&library.open.library);
        panel = made;
        made->view()->resize(width, made->view()->sizeHint().height());
        made->setRepresentedObject(zrDocumentVariant(document ? document : receipt));
        return made;
    }
    /// The test panels with the real date, payment, amount and tax panels, for a whole inspector.
    static std::shared_ptr<ZRInspectorPanelFactory> amountPanels()
    {
        auto factory = testPanels();
        zrRegisterDateAndAmountPanels(*factory);
        return factory;
    }
    /// The last panel of class T the inspector stacks, or null.
    template <class T> static T* stacked(const ZRInfoViewController& inspector)
    {
        T* found = nullptr;
        for (ZRViewController* p : inspector.listViewController()->viewControllers())
            if (auto* t = dynamic_cast<T*>(p))
                found = t;
        return found;
    }
    void setRates(const QList<double>& rates)
    {
        TaxRateMap map;
        for (double rate : rates)
            map.insert(qvKeyForTaxRate(rate), TaxRate { rate });
        shared->setQvTaxRates(map);
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
    }
    /// A currency that is not the library's.
    QString foreignCurrency() const
    {
        return defaultCurrencyCode(*receipt) == QLatin1String("CHF") ? QStringLiteral("USD") : QStringLiteral("CHF");
    }
    /// Types into a field and leaves it as the user does (editing ends).
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        field->setText(text);
        Q_EMIT field->editingFinished();
    }

    /// The edit just made was saved as one step: undo brings `before` back, redo `after`.
    void expectUndoRedo(const std::function<void()>& before, const std::function<void()>& after)
    {
        EXPECT_FALSE(moc()->hasChanges()) << "the edit was saved";
        after();
        ASSERT_TRUE(undo()->canUndo());
        undo()->undo();
        moc()->processPendingChanges();
        before();
        ASSERT_TRUE(undo()->canRedo());
        undo()->redo();
        moc()->processPendingChanges();
        after();
    }

    ObjectContext* moc() { return library.open.library.moc(); }
    ZRUndoManager* undo() { return library.open.library.undoManager(); }

    ImportLibrary library;
    SettingsSchema* shared = nullptr;
    DocumentSchema* receipt = nullptr;
    ZRViewController* panel = nullptr;
};

/// Records the field activation notices.
struct ActivationRecorder {
    QList<std::tuple<bool, QObject*, QObject*>> posted; ///< active, object, userInfo "field"
    QVObserverToken on = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_didActivateTextField(), [this](const QVNotification& n) {
            posted.append({ true, n.object.value<QObject*>(), n.userInfo.value("field").value<QObject*>() });
        });
    QVObserverToken off = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_didDeactivateTextField(), [this](const QVNotification& n) {
            posted.append({ false, n.object.value<QObject*>(), n.userInfo.value("field").value<QObject*>() });
        });
};
