#pragma once
// One actor profile of a project: a person's measured skeleton, kept in "<id>.json" in the project's
// actor-profiles folder. Setters store a different value and then write the file at once.

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

class McActorProfile : public QObject {
    Q_OBJECT
    // The id can only change while the file loads, inside the constructor.
    Q_PROPERTY(QString actorId READ getActorId CONSTANT)
    Q_PROPERTY(QString actorName READ getActorName WRITE setActorName)
    Q_PROPERTY(bool isReady READ getIsReady WRITE setIsReady)

public:
    // Loads filePath when it exists; the id stored in the file replaces actorId.
    McActorProfile(const QString& actorId, const QString& filePath, QObject* parent = nullptr);

    QString getActorId() const { return m_actorId; }
    QString getActorName() const { return m_actorName; }
    bool getIsReady() const { return m_isReady; }
    QString getSourceTakeId() const { return m_sourceTakeId; }
    QString getSourceTakeRunId() const { return m_sourceTakeRunId; }
    const nlohmann::ordered_json& getSkeleton() const { return m_skeleton; }
    QString getFilePath() const { return m_filePath; }
    // False when the file was there but could not be read: such a profile is never written (its
    // setters change nothing), so that the file stays for the user to mend.
    bool isLoaded() const { return m_loadError.isEmpty(); }
    QString loadError() const { return m_loadError; }

    void setActorName(const QString& name);
    void setIsReady(bool ready);
    void setSourceTakeId(const QString& takeId);
    void setSourceTakeRunId(const QString& runId);

    // Stores a copy with "actor_name" and "actor_id" (the id as an integer) written in, and saves. An id
    // that is not a number is refused with a logged error (false) and nothing changes.
    bool setSkeleton(const nlohmann::ordered_json& skeleton);

    // Writes "<id>_<name>.json" into folder: the skeleton without its first "Mid_Ear" joint and with
    // "actor_id" set. Separators in the name become "_" so the file stays inside folder. Failures are
    // logged and give false.
    bool exportSkeleton(const QString& folder) const;
    // The content exportSkeleton writes; throws when the id is not a number.
    nlohmann::ordered_json exportedSkeleton() const;
    // The file name exportSkeleton writes.
    QString exportFileName() const;

    // Writes the profile file; a failure, or a profile that did not load, is logged and gives false.
    bool save() const;

    nlohmann::ordered_json to_dict() const;

private:
    void load();
    bool refuseUnloaded(const char* what) const;

    QString m_actorId;
    QString m_actorName;
    bool m_isReady = false;
    nlohmann::ordered_json m_skeleton = nlohmann::ordered_json::object();
    QString m_sourceTakeId;
    QString m_sourceTakeRunId;
    QString m_loadError;
    QString m_filePath;
};
