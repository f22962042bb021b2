<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>SpamBadge</name>
    <message>
        <source>Reported spam</source>
        <translation>Spam signalé</translation>
    </message>
    <message>
        <source>Likely spam</source>
        <translation>Spam probable</translation>
    </message>
</context>
<context>
    <name>MemoClipRow</name>
    <message>
        <source>Play the start of the call</source>
        <translation>Écouter le début de l’appel</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Both</source>
        <translation>Les deux</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Moi</translation>
    </message>
    <message>
        <source>Them</source>
        <translation>L’autre</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Delete this recording?</source>
        <translation>Supprimer cet enregistrement?</translation>
    </message>
    <message>
        <source>The start of this call will be erased from this computer.</source>
        <translation>Le début de cet appel sera effacé de cet ordinateur.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VoicemailPage</name>
    <message>
        <source>Voicemail</source>
        <translation>Boîte vocale</translation>
    </message>
</context>
<context>
    <name>Memos</name>
    <message>
        <source>This recording can't be played.</source>
        <translation>Cet enregistrement ne peut pas être lu.</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>Report and clip sent to Sulvan (%1)</source>
        <translation>Signalement et extrait envoyés à Sulvan (%1)</translation>
    </message>
    <message>
        <source>Report sent to Sulvan (%1)</source>
        <translation>Signalement envoyé à Sulvan (%1)</translation>
    </message>
    <message>
        <source>Marked as spam on this computer</source>
        <translation>Marqué comme spam sur cet ordinateur</translation>
    </message>
    <message>
        <source>Marked as spam here, but the report couldn't be sent to Sulvan</source>
        <translation>Marqué comme spam ici, mais le signalement n’a pas pu être envoyé à Sulvan</translation>
    </message>
</context>
<context>
    <name>ContactsPage</name>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>New contact</source>
        <translation>Nouveau contact</translation>
    </message>
    <message>
        <source>Search a name or number</source>
        <translation>Chercher un nom ou un numéro</translation>
    </message>
    <message numerus="yes">
        <source>%n number(s) to save</source>
        <translation>
            <numerusform>%n numéro à enregistrer</numerusform>
            <numerusform>%n numéros à enregistrer</numerusform>
        </translation>
    </message>
    <message>
        <source>Includes the directory: %1</source>
        <translation>Comprend l’annuaire : %1</translation>
    </message>
    <message>
        <source>No contacts</source>
        <translation>Aucun contact</translation>
    </message>
    <message>
        <source>No contact matches “%1”</source>
        <translation>Aucun contact ne correspond à « %1 »</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Effacer la recherche</translation>
    </message>
</context>
<context>
    <name>ContactRow</name>
    <message>
        <source>Directory</source>
        <translation>Annuaire</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Retirer des favoris</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Ajouter aux favoris</translation>
    </message>
    <message>
        <source>Edit contact</source>
        <translation>Modifier le contact</translation>
    </message>
    <message>
        <source>Send a message</source>
        <translation>Envoyer un message</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Appeler</translation>
    </message>
    <message>
        <source>Enter opens its card.</source>
        <translation>Entrée ouvre sa fiche.</translation>
    </message>
</context>
<context>
    <name>ContactDeleteQuestion</name>
    <message>
        <source>Delete “%1”?</source>
        <translation>Supprimer « %1 »?</translation>
    </message>
    <message>
        <source>Delete this contact?</source>
        <translation>Supprimer ce contact?</translation>
    </message>
    <message>
        <source>The contact and its numbers are removed from your contacts.</source>
        <translation>Le contact et ses numéros sont retirés de vos contacts.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>ContactEditor</name>
    <message>
        <source>New contact</source>
        <translation>Nouveau contact</translation>
    </message>
    <message>
        <source>Edit contact</source>
        <translation>Modifier le contact</translation>
    </message>
    <message>
        <source>First name</source>
        <translation>Prénom</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Entreprise</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titre</translation>
    </message>
    <message>
        <source>Numbers</source>
        <translation>Numéros</translation>
    </message>
    <message>
        <source>Number type</source>
        <translation>Type de numéro</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Numéro</translation>
    </message>
    <message>
        <source>Remove this number</source>
        <translation>Retirer ce numéro</translation>
    </message>
    <message>
        <source>Add a number</source>
        <translation>Ajouter un numéro</translation>
    </message>
    <message>
        <source>Emails</source>
        <translation>Courriels</translation>
    </message>
    <message>
        <source>Email type</source>
        <translation>Type de courriel</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Courriel</translation>
    </message>
    <message>
        <source>Remove this email</source>
        <translation>Retirer ce courriel</translation>
    </message>
    <message>
        <source>Add an email</source>
        <translation>Ajouter un courriel</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Travail</translation>
    </message>
    <message>
        <source>Mobile</source>
        <translation>Cellulaire</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Domicile</translation>
    </message>
    <message>
        <source>Fax</source>
        <translation>Télécopieur</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Autre</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Favorite</source>
        <translation>Favori</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Saving…</source>
        <translation>Enregistrement…</translation>
    </message>
    <message>
        <source>Enter a name, a company, a number or an email.</source>
        <translation>Entrez un nom, une entreprise, un numéro ou un courriel.</translation>
    </message>
    <message>
        <source>This contact belongs to a shared address book.</source>
        <translation>Ce contact fait partie d’un carnet d’adresses partagé.</translation>
    </message>
    <message>
        <source>This computer keeps no more contacts: this one couldn't be saved.</source>
        <translation>Cet ordinateur ne garde pas plus de contacts : celui-ci n’a pas pu être enregistré.</translation>
    </message>
    <message>
        <source>The contact couldn't be saved (%1).</source>
        <translation>Le contact n’a pas pu être enregistré (%1).</translation>
    </message>
</context>
<context>
    <name>ToSaveDialog</name>
    <message>
        <source>Numbers to save</source>
        <translation>Numéros à enregistrer</translation>
    </message>
    <message>
        <source>The numbers you talked with that aren't in your contacts yet.</source>
        <translation>Les numéros avec qui vous avez parlé qui ne sont pas encore dans vos contacts.</translation>
    </message>
    <message>
        <source>Every number is saved.</source>
        <translation>Tous les numéros sont enregistrés.</translation>
    </message>
    <message>
        <source>Who was this?</source>
        <translation>Qui était-ce?</translation>
    </message>
    <message>
        <source>Create contact</source>
        <translation>Créer un contact</translation>
    </message>
    <message>
        <source>Don't remind me</source>
        <translation>Ne plus rappeler</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>PersonCard</name>
    <message>
        <source>Company directory</source>
        <translation>Annuaire de l’entreprise</translation>
    </message>
    <message>
        <source>My contacts</source>
        <translation>Mes contacts</translation>
    </message>
    <message>
        <source>Shared contacts</source>
        <translation>Contacts partagés</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Appeler</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Create contact</source>
        <translation>Créer un contact</translation>
    </message>
    <message>
        <source>Edit contact</source>
        <translation>Modifier le contact</translation>
    </message>
    <message>
        <source>Not spam</source>
        <translation>Ce n’est pas un spam</translation>
    </message>
    <message>
        <source>Report as spam</source>
        <translation>Signaler comme spam</translation>
    </message>
    <message>
        <source>Who was this?</source>
        <translation>Qui était-ce?</translation>
    </message>
    <message>
        <source>No calls or texts with them yet</source>
        <translation>Aucun appel ni texto avec cette personne</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Manqué</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>SpamDialog</name>
    <message>
        <source>Report as spam</source>
        <translation>Signaler comme spam</translation>
    </message>
    <message>
        <source>Its calls will show « Reported spam » on this computer (they still ring). Sulvan gets the report; once the number is confirmed, all its customers see it as likely spam.</source>
        <translation>Ses appels seront marqués « Spam signalé » sur cet ordinateur (ils sonnent quand même). Sulvan reçoit le signalement; une fois le numéro confirmé, il est indiqué comme spam probable à tous ses clients.</translation>
    </message>
    <message>
        <source>What they wanted (optional)</source>
        <translation>Ce qu’il voulait (facultatif)</translation>
    </message>
    <message>
        <source>Send the first 15 seconds to Sulvan to confirm</source>
        <translation>Envoyer les 15 premières secondes à Sulvan pour confirmer</translation>
    </message>
    <message>
        <source>Always send them, without asking</source>
        <translation>Toujours les envoyer, sans demander</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Signaler</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tous</translation>
    </message>
    <message>
        <source>Missed (%1)</source>
        <comment>history filter: the missed calls</comment>
        <translation>Manqués (%1)</translation>
    </message>
    <message>
        <source>Missed</source>
        <comment>history filter: the missed calls</comment>
        <translation>Manqués</translation>
    </message>
    <message>
        <source>No missed calls</source>
        <translation>Aucun appel manqué</translation>
    </message>
    <message>
        <source>No calls yet</source>
        <translation>Aucun appel pour l’instant</translation>
    </message>
    <message>
        <source>Clear the history?</source>
        <translation>Effacer l’historique?</translation>
    </message>
    <message>
        <source>Every call in the call list is deleted, here and on your other devices.</source>
        <translation>Tous les appels de la liste sont supprimés, ici et sur vos autres appareils.</translation>
    </message>
    <message>
        <source>Every call in the history is deleted from this computer.</source>
        <translation>Tous les appels de l’historique sont supprimés de cet ordinateur.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>HistoryRow</name>
    <message>
        <source>Call with %1</source>
        <translation>Appel avec %1</translation>
    </message>
    <message>
        <source>Missed (Do not disturb)</source>
        <translation>Manqué (Ne pas déranger)</translation>
    </message>
    <message>
        <source>Declined</source>
        <translation>Refusé</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>Pas de réponse</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Manqué</translation>
    </message>
    <message>
        <source>Answered on another phone</source>
        <translation>Répondu sur un autre téléphone</translation>
    </message>
    <message>
        <source>syncing</source>
        <translation>synchronisation</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Play the start of the call</source>
        <translation>Écouter le début de l’appel</translation>
    </message>
    <message>
        <source>Add to contacts</source>
        <translation>Ajouter aux contacts</translation>
    </message>
    <message>
        <source>Send a text message</source>
        <translation>Envoyer un texto</translation>
    </message>
    <message>
        <source>Delete this call</source>
        <translation>Supprimer cet appel</translation>
    </message>
    <message>
        <source>Call back</source>
        <translation>Rappeler</translation>
    </message>
    <message>
        <source>Not spam</source>
        <translation>Ce n’est pas un spam</translation>
    </message>
    <message>
        <source>Report as spam</source>
        <translation>Signaler comme spam</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Appel manqué</translation>
    </message>
    <message>
        <source>Incoming call</source>
        <translation>Appel entrant</translation>
    </message>
    <message>
        <source>Outgoing call</source>
        <translation>Appel sortant</translation>
    </message>
    <message>
        <source>Enter opens its card; the Menu key offers its other actions.</source>
        <translation>Entrée ouvre sa fiche; la touche Menu offre ses autres actions.</translation>
    </message>
</context>
<context>
    <name>CallLogRows</name>
    <message>
        <source>Answered on this computer</source>
        <translation>Répondu sur cet ordinateur</translation>
    </message>
    <message>
        <source>Answered on the desk phone</source>
        <translation>Répondu sur le téléphone de bureau</translation>
    </message>
    <message>
        <source>Answered on Android</source>
        <translation>Répondu sur Android</translation>
    </message>
    <message>
        <source>Answered on the web</source>
        <translation>Répondu sur le Web</translation>
    </message>
    <message>
        <source>Answered on %1</source>
        <translation>Répondu sur %1</translation>
    </message>
    <message>
        <source>Answered</source>
        <translation>Répondu</translation>
    </message>
    <message>
        <source>Answered by %1</source>
        <translation>Répondu par %1</translation>
    </message>
    <message>
        <source>Answered by someone else</source>
        <translation>Répondu par quelqu’un d’autre</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Boîte vocale</translation>
    </message>
    <message>
        <source>Forwarded to %1</source>
        <translation>Renvoyé au %1</translation>
    </message>
    <message>
        <source>Declined</source>
        <translation>Refusé</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Manqué</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Sortant</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>Pas de réponse</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Occupé</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>the desk phone</source>
        <translation>le téléphone de bureau</translation>
    </message>
    <message>
        <source>Android</source>
        <translation>Android</translation>
    </message>
    <message>
        <source>the web</source>
        <translation>le Web</translation>
    </message>
    <message>
        <source>another device</source>
        <translation>un autre appareil</translation>
    </message>
    <message>
        <source>Clip on %1</source>
        <translation>Extrait sur %1</translation>
    </message>
</context>
<context>
    <name>Contacts</name>
    <message>
        <source>A contact change was refused by the server.</source>
        <translation>Le serveur a refusé une modification de contact.</translation>
    </message>
    <message>
        <source>The busy lamp couldn't be changed (%1).</source>
        <translation>Le voyant n’a pas pu être changé (%1).</translation>
    </message>
    <message>
        <source>Your contact changes are kept on this computer but couldn't be sent to the server (%1). They will be sent again.</source>
        <translation>Vos modifications de contacts sont gardées sur cet ordinateur, mais n’ont pas pu être envoyées au serveur (%1). Elles seront envoyées de nouveau.</translation>
    </message>
    <message>
        <source>Your contacts couldn't be brought up to date from the server (%1). It will be tried again.</source>
        <translation>Vos contacts n’ont pas pu être mis à jour depuis le serveur (%1). Un nouvel essai suivra.</translation>
    </message>
    <message>
        <source>Your contacts are more than the server's contact list can take from this computer: they are kept here, but not sent.</source>
        <translation>Vos contacts sont plus nombreux que ce que la liste de contacts du serveur peut recevoir de cet ordinateur : ils sont gardés ici, mais ne sont pas envoyés.</translation>
    </message>
    <message>
        <source>The server's contact list is larger than this computer can keep: the contacts you have are kept, but not brought up to date.</source>
        <translation>La liste de contacts du serveur est plus grande que ce que cet ordinateur peut garder : vos contacts actuels sont gardés, mais ne sont pas mis à jour.</translation>
    </message>
    <message>
        <source>The company directory is larger than this computer can keep: the directory you had is kept.</source>
        <translation>Le répertoire de l’entreprise est plus grand que ce que cet ordinateur peut garder : le répertoire que vous aviez est gardé.</translation>
    </message>
</context>
<context>
    <name>RowButton</name>
    <message>
        <source>%1 %2</source>
        <comment>a row's button for a screen reader: what it does, whose row</comment>
        <translation>%1 %2</translation>
    </message>
</context>
<context>
    <name>ContactDiscardQuestion</name>
    <message>
        <source>Discard your changes?</source>
        <translation>Abandonner vos modifications?</translation>
    </message>
    <message>
        <source>What you typed in this contact is not saved.</source>
        <translation>Ce que vous avez tapé dans ce contact n’est pas enregistré.</translation>
    </message>
    <message>
        <source>Keep editing</source>
        <translation>Continuer à modifier</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Abandonner</translation>
    </message>
</context>
</TS>
