// The preference store: typed views of application defaults for the preference panes. It holds
// no values: every getter reads the key (stored value, else registered fallback, else its own
// fallback) and every setter writes it at once through the process's one defaults writer, so all
// instances, and everyone else reading the defaults, agree. Main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QvDefaults : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool beta READ beta WRITE setBeta NOTIFY betaChanged)
    Q_PROPERTY(bool reminderActive READ reminderActive WRITE setReminderActive NOTIFY reminderActiveChanged)
    Q_PROPERTY(int reminderEndOf READ reminderEndOf WRITE setReminderEndOf NOTIFY reminderEndOfChanged)
    Q_PROPERTY(int reminderPeriod READ reminderPeriod WRITE setReminderPeriod NOTIFY reminderPeriodChanged)
    Q_PROPERTY(bool logVerbose READ logVerbose WRITE setLogVerbose NOTIFY logVerboseChanged)
    Q_PROPERTY(bool quorvelSyncIgnoreTimeInterval READ quorvelSyncIgnoreTimeInterval WRITE
            setQuorvelSyncIgnoreTimeInterval NOTIFY quorvelSyncIgnoreTimeIntervalChanged)
    Q_PROPERTY(bool quorvelSyncIgnoreFileChanges READ quorvelSyncIgnoreFileChanges WRITE setQuorvelSyncIgnoreFileChanges
            NOTIFY quorvelSyncIgnoreFileChangesChanged)
    Q_PROPERTY(bool quorvelSyncIgnoreWindowActive READ quorvelSyncIgnoreWindowActive WRITE
            setQuorvelSyncIgnoreWindowActive NOTIFY quorvelSyncIgnoreWindowActiveChanged)
    Q_PROPERTY(QString visionLanguage READ visionLanguage WRITE setVisionLanguage NOTIFY visionLanguageChanged)
    Q_PROPERTY(bool visionGuessLanguage READ visionGuessLanguage WRITE setVisionGuessLanguage NOTIFY
            visionGuessLanguageChanged)
    Q_PROPERTY(bool visionBestRecognition READ visionBestRecognition WRITE setVisionBestRecognition NOTIFY
            visionBestRecognitionChanged)
    Q_PROPERTY(bool visionLanguageCorrection READ visionLanguageCorrection WRITE setVisionLanguageCorrection NOTIFY
            visionLanguageCorrectionChanged)

public:
    /// Writes nothing; follows every later write of its keys.
    explicit QvDefaults(QObject* parent = nullptr);

    bool beta() const;
    bool reminderActive() const;
    int reminderEndOf() const;
    int reminderPeriod() const;
    bool logVerbose() const;
    bool quorvelSyncIgnoreTimeInterval() const;
    bool quorvelSyncIgnoreFileChanges() const;
    bool quorvelSyncIgnoreWindowActive() const;
    QString visionLanguage() const;
    /// Without a stored or registered value this reads false, as text recognition does.
    bool visionGuessLanguage() const;
    bool visionBestRecognition() const;
    bool visionLanguageCorrection() const;

    void setBeta(bool value);
    void setReminderActive(bool value);
    void setReminderEndOf(int value);
    void setReminderPeriod(int value);
    void setLogVerbose(bool value);
    void setQuorvelSyncIgnoreTimeInterval(bool value);
    void setQuorvelSyncIgnoreFileChanges(bool value);
    void setQuorvelSyncIgnoreWindowActive(bool value);
    void setVisionLanguage(const QString& value);
    void setVisionGuessLanguage(bool value);
    void setVisionBestRecognition(bool value);
    void setVisionLanguageCorrection(bool value);

Q_SIGNALS:
    void betaChanged();
    void reminderActiveChanged();
    void reminderEndOfChanged();
    void reminderPeriodChanged();
    void logVerboseChanged();
    void quorvelSyncIgnoreTimeIntervalChanged();
    void quorvelSyncIgnoreFileChangesChanged();
    void quorvelSyncIgnoreWindowActiveChanged();
    void visionLanguageChanged();
    void visionGuessLanguageChanged();
    void visionBestRecognitionChanged();
    void visionLanguageCorrectionChanged();

private:
    void keyChanged(const QString& key);
};
