/*
 * Saves what the CA data and certificate data windows typed, and maps each SaveResult to the
 * Outcome the windows show. The CA data and the revocation addresses are saved by separate calls.
 * The certificate data save writes the key type only after the fields were saved.
 */
#include "core/operations/ConfigurationSave.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/Profiles.h"
#include "core/operations/SubCaIssuance.h"

namespace ConfigurationSave
{

namespace
{
// The text is made in one place because lacksRequiredField recognises this refusal by comparing
// its message with the same text.
QString requiredFieldsMessage()
{
    return QStringLiteral("Please insert all the required fields !");
}
} // namespace

Outcome saveCaData(Session& session, const CaData& data)
{
    return outcomeOf(CaDataFile::saveAllButAddresses(session, data));
}

Outcome saveRevocationAddresses(Session& session, const QStringList& addresses)
{
    // saveAddresses returns nothing, so whenever it returns the result is a success with an empty
    // message.
    CaDataFile::saveAddresses(session, addresses);
    return Outcome::success({});
}

Outcome saveCertificateData(Session& session, const CertificateData& data)
{
    const QString baseConf = session.path(QString::fromLatin1(WorkFiles::baseConf));
    // A Sub-CA is issued with its own extensions: the file keeps the profile it has.
    const Profile profile = SubCaIssuance::isSubCa(data.certificateType) ? Profiles::inFile(baseConf)
                                                                       : Profiles::forType(data.certificateType);
    const SaveResult result = ConfWrite::save(session.confTable, baseConf, data.fields, profile);
    // The key type is written only on Saved, so a refused or incomplete save leaves the key type
    // in openssl_base.conf unchanged.
    if (result.outcome == SaveOutcome::Saved)
        KeyTypes::save(baseConf, data.keyType);
    return outcomeOf(result);
}

Outcome outcomeOf(const SaveResult& result)
{
    const QString refusalTitle = QStringLiteral("Input Data");
    switch (result.outcome) {
    case SaveOutcome::Saved:
        break;
    case SaveOutcome::RequiredFieldMissing:
        return Outcome::refusal(requiredFieldsMessage(), Outcome::Tone::Error, refusalTitle);
    case SaveOutcome::Refused:
        return Outcome::refusal(result.refusal, Outcome::Tone::Error, refusalTitle);
    }
    // Only Saved reaches this point; both refusal cases have returned above.
    Outcome saved = Outcome::success(QStringLiteral("Configuration saved !"));
    saved.title = QStringLiteral("Save Configuration");
    return saved;
}

bool lacksRequiredField(const Outcome& outcome)
{
    // Both the status and the text must match. A SaveOutcome::Refused refusal carries another
    // text, so it does not count as a missing field.
    return outcome.status == Outcome::Status::Refused && outcome.message == requiredFieldsMessage();
}

} // namespace ConfigurationSave
