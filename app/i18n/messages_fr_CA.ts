<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>AttachmentItem</name>
    <message>
        <source>Show the picture</source>
        <translation>Afficher l’image</translation>
    </message>
    <message>
        <source>Show the picture %1</source>
        <translation>Afficher l’image %1</translation>
    </message>
    <message>
        <source>Try the picture %1 again</source>
        <translation>Réessayer l’image %1</translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation>Chargement…</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
</context>
<context>
    <name>Attachments</name>
    <message>
        <source>A file is larger than 10 MB.</source>
        <translation>Un fichier dépasse 10 Mo.</translation>
    </message>
    <message>
        <source>At most 10 files per message.</source>
        <translation>Au plus 10 fichiers par message.</translation>
    </message>
</context>
<context>
    <name>ChatRows</name>
    <message>
        <source>File: %1</source>
        <translation>Fichier : %1</translation>
    </message>
    <message>
        <source>Message deleted</source>
        <translation>Message supprimé</translation>
    </message>
</context>
<context>
    <name>Composer</name>
    <message>
        <source>Message not sent: chat is off for this extension.</source>
        <translation>Message non envoyé : la messagerie est désactivée pour ce poste.</translation>
    </message>
    <message>
        <source>Message not sent: no such extension.</source>
        <translation>Message non envoyé : ce poste n'existe pas.</translation>
    </message>
    <message>
        <source>Message not sent: a file is larger than 10 MB.</source>
        <translation>Message non envoyé : un fichier dépasse 10 Mo.</translation>
    </message>
    <message>
        <source>Message not sent: a file was moved or deleted.</source>
        <translation>Message non envoyé : un fichier a été déplacé ou supprimé.</translation>
    </message>
    <message>
        <source>Message not sent: files can't be sent yet.</source>
        <translation>Message non envoyé : l'envoi de fichiers n'est pas encore offert.</translation>
    </message>
    <message>
        <source>Message not sent (%1).</source>
        <translation>Message non envoyé (%1).</translation>
    </message>
    <message>
        <source>Message not sent.</source>
        <translation>Message non envoyé.</translation>
    </message>
    <message>
        <source>This number can't send text messages.</source>
        <translation>Ce numéro ne peut pas envoyer de textos.</translation>
    </message>
    <message>
        <source>Sign in to your Sulvan account to send text messages.</source>
        <translation>Connectez-vous à votre compte Sulvan pour envoyer des textos.</translation>
    </message>
    <message>
        <source>A text message carries 5 files at most, 10 MB in all.</source>
        <translation>Un texto transporte au plus 5 fichiers, 10 Mo en tout.</translation>
    </message>
    <message>
        <source>A text message can carry pictures, videos, sound, PDF and contact cards.</source>
        <translation>Un texto peut transporter des images, des vidéos, du son, des PDF et des fiches de contact.</translation>
    </message>
    <message>
        <source>Text message not sent.</source>
        <translation>Texto non envoyé.</translation>
    </message>
    <message>
        <source>Text message not sent: the service can't be reached.</source>
        <translation>Texto non envoyé : le service est injoignable.</translation>
    </message>
    <message>
        <source>Message not sent: the service can't be reached.</source>
        <translation>Message non envoyé : le service est injoignable.</translation>
    </message>
    <message>
        <source>The service's certificate isn't trusted.</source>
        <translation>Le certificat du service n’est pas reconnu.</translation>
    </message>
    <message>
        <source>The service can't be reached.</source>
        <translation>Le service est injoignable.</translation>
    </message>
    <message>
        <source>The picture is no longer on the service.</source>
        <translation>L’image n’est plus sur le service.</translation>
    </message>
    <message>
        <source>The service refused the picture.</source>
        <translation>Le service a refusé l’image.</translation>
    </message>
    <message>
        <source>The picture is too large to show.</source>
        <translation>L’image est trop lourde pour être affichée.</translation>
    </message>
    <message>
        <source>The picture took too long to arrive.</source>
        <translation>L’image a mis trop de temps à arriver.</translation>
    </message>
    <message>
        <source>The picture can't be shown.</source>
        <translation>L’image ne peut pas être affichée.</translation>
    </message>
</context>
<context>
    <name>ConversationRow</name>
    <message>
        <source>SMS</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>MMS</source>
        <comment>a picture message</comment>
        <translation>MMS</translation>
    </message>
    <message>
        <source>You: </source>
        <translation>Vous : </translation>
    </message>
    <message numerus="yes">
        <source>%n unread message(s)</source>
        <translation>
            <numerusform>%n message non lu</numerusform>
            <numerusform>%n messages non lus</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LinkOptionsDialog</name>
    <message numerus="yes">
        <source>%n photo(s)</source>
        <translation>
            <numerusform>%n photo</numerusform>
            <numerusform>%n photos</numerusform>
        </translation>
    </message>
    <message>
        <source>1 hour after it's opened</source>
        <translation>1 heure après l’ouverture</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 jours</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>For one opening</source>
        <translation>Pour une ouverture</translation>
    </message>
    <message>
        <source>Make the link</source>
        <translation>Créer le lien</translation>
    </message>
    <message>
        <source>One link for all (gallery)</source>
        <translation>Un lien pour toutes (galerie)</translation>
    </message>
    <message>
        <source>One link per photo</source>
        <translation>Un lien par photo</translation>
    </message>
    <message>
        <source>Original-quality link</source>
        <translation>Lien en qualité d’origine</translation>
    </message>
    <message>
        <source>The link works</source>
        <translation>Le lien fonctionne</translation>
    </message>
</context>
<context>
    <name>MessageComposer</name>
    <message>
        <source>Attach files</source>
        <translation>Joindre des fichiers</translation>
    </message>
    <message>
        <source>Attach pictures</source>
        <translation>Joindre des images</translation>
    </message>
    <message>
        <source>Editing a message — Esc to cancel</source>
        <translation>Modification d’un message — Échap pour annuler</translation>
    </message>
    <message>
        <source>Making the original-quality link…</source>
        <translation>Création du lien en qualité d’origine…</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>My shared links</source>
        <translation>Mes liens partagés</translation>
    </message>
    <message>
        <source>Photo or file</source>
        <translation>Photo ou fichier</translation>
    </message>
    <message>
        <source>Preparing the pictures…</source>
        <translation>Préparation des images…</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>Retirer %1</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Write a message</source>
        <translation>Écrire un message</translation>
    </message>
</context>
<context>
    <name>MessageRow</name>
    <message>
        <source>Delete message</source>
        <translation>Supprimer le message</translation>
    </message>
    <message>
        <source>Edit message</source>
        <translation>Modifier le message</translation>
    </message>
    <message>
        <source>Message deleted</source>
        <translation>Message supprimé</translation>
    </message>
    <message>
        <source>Not sent</source>
        <translation>Non envoyé</translation>
    </message>
    <message>
        <source>Original-quality link</source>
        <translation>Lien en qualité d’origine</translation>
    </message>
    <message>
        <source>Seen</source>
        <translation>Vu</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>Envoi…</translation>
    </message>
    <message>
        <source>Turn this link off</source>
        <translation>Désactiver ce lien</translation>
    </message>
    <message>
        <source>edited</source>
        <translation>modifié</translation>
    </message>
    <message>
        <source>Send again</source>
        <translation>Renvoyer</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Vous</translation>
    </message>
</context>
<context>
    <name>MessageThread</name>
    <message>
        <source>Choose a conversation</source>
        <translation>Choisissez une conversation</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
</context>
<context>
    <name>MessagesPage</name>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>All my extensions</source>
        <translation>Tous mes postes</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tout</translation>
    </message>
    <message>
        <source>Attach files</source>
        <translation>Joindre des fichiers</translation>
    </message>
    <message>
        <source>Attach pictures</source>
        <translation>Joindre des images</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Effacer la recherche</translation>
    </message>
    <message>
        <source>Extension shown</source>
        <translation>Poste affiché</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Postes</translation>
    </message>
    <message>
        <source>In the texts</source>
        <translation>Dans les textos</translation>
    </message>
    <message>
        <source>Mark all as read (%1)</source>
        <translation>Tout marquer comme lu (%1)</translation>
    </message>
    <message>
        <source>No conversation found</source>
        <translation>Aucune conversation trouvée</translation>
    </message>
    <message>
        <source>No messages yet. Type an extension above to write to a colleague.</source>
        <translation>Aucun message pour l’instant. Tapez un poste ci-dessus pour écrire à un collègue.</translation>
    </message>
    <message>
        <source>No text found</source>
        <translation>Aucun texto trouvé</translation>
    </message>
    <message>
        <source>Pictures and media (%1)</source>
        <translation>Images et médias (%1)</translation>
    </message>
    <message>
        <source>Search conversations</source>
        <translation>Chercher dans les conversations</translation>
    </message>
    <message>
        <source>Search messages</source>
        <translation>Chercher dans les messages</translation>
    </message>
    <message>
        <source>Searching the texts…</source>
        <translation>Recherche dans les textos…</translation>
    </message>
    <message>
        <source>Your number: %1</source>
        <translation>Votre numéro : %1</translation>
    </message>
    <message>
        <source>as %1</source>
        <translation>en tant que %1</translation>
    </message>
    <message>
        <source>Conversations</source>
        <translation>Conversations</translation>
    </message>
    <message>
        <source>Texts found</source>
        <translation>Textos trouvés</translation>
    </message>
    <message numerus="yes">
        <source>%n of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.</source>
        <translation>
            <numerusform>%n de vos numéros n’est pas joignable : cet ordinateur garde une connexion en direct pour ses %1 premiers numéros seulement.</numerusform>
            <numerusform>%n de vos numéros ne sont pas joignables : cet ordinateur garde une connexion en direct pour ses %1 premiers numéros seulement.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 can't be reached right now: the service doesn't answer.</source>
        <translation>%1 est injoignable pour l’instant : le service ne répond pas.</translation>
    </message>
    <message numerus="yes">
        <source>%n numbers can't be reached right now: the service doesn't answer.</source>
        <translation>
            <numerusform>%n numéro est injoignable pour l’instant : le service ne répond pas.</numerusform>
            <numerusform>%n numéros sont injoignables pour l’instant : le service ne répond pas.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 can't be reached: the service refuses its connection.</source>
        <translation>%1 est injoignable : le service refuse sa connexion.</translation>
    </message>
    <message numerus="yes">
        <source>%n numbers can't be reached: the service refuses their connection.</source>
        <translation>
            <numerusform>%n numéro est injoignable : le service refuse sa connexion.</numerusform>
            <numerusform>%n numéros sont injoignables : le service refuse leur connexion.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MyLinksDialog</name>
    <message numerus="yes">
        <source>%n photo(s)</source>
        <translation>
            <numerusform>%n photo</numerusform>
            <numerusform>%n photos</numerusform>
        </translation>
    </message>
    <message>
        <source>1 hour after it's opened</source>
        <translation>1 heure après l’ouverture</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 jours</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Copy the link</source>
        <translation>Copier le lien</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>Expiré</translation>
    </message>
    <message>
        <source>For one opening</source>
        <translation>Pour une ouverture</translation>
    </message>
    <message>
        <source>My shared links</source>
        <translation>Mes liens partagés</translation>
    </message>
    <message>
        <source>No links in the last 30 days.</source>
        <translation>Aucun lien dans les 30 derniers jours.</translation>
    </message>
    <message>
        <source>Not opened yet · until %1</source>
        <translation>Pas encore ouvert · jusqu’à %1</translation>
    </message>
    <message>
        <source>Opened %1 · until %2</source>
        <translation>Ouvert %1 · jusqu’à %2</translation>
    </message>
    <message>
        <source>Options for the link %1</source>
        <translation>Options du lien %1</translation>
    </message>
    <message>
        <source>Put the link here</source>
        <translation>Mettre le lien ici</translation>
    </message>
    <message>
        <source>Turn this link off</source>
        <translation>Désactiver ce lien</translation>
    </message>
    <message>
        <source>Turned off</source>
        <translation>Désactivé</translation>
    </message>
</context>
<context>
    <name>NewConversationRow</name>
    <message>
        <source>Extension (from %1)</source>
        <translation>Poste (depuis le %1)</translation>
    </message>
    <message>
        <source>Extension or phone number</source>
        <translation>Poste ou numéro de téléphone</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Poste</translation>
    </message>
    <message>
        <source>New conversation</source>
        <translation>Nouvelle conversation</translation>
    </message>
    <message>
        <source>Other companies</source>
        <translation>Autres entreprises</translation>
    </message>
    <message>
        <source>Phone number</source>
        <translation>Numéro de téléphone</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>This message is closed: it takes no more answers</source>
        <translation>Ce message est fermé : il ne prend plus de réponse</translation>
    </message>
    <message>
        <source>Your answer couldn't be sent to Sulvan. Try again.</source>
        <translation>Votre réponse n'a pas pu être envoyée à Sulvan. Réessayez.</translation>
    </message>
    <message>
        <source>Your choice couldn't be sent to Sulvan. Try again.</source>
        <translation>Votre choix n'a pas pu être envoyé à Sulvan. Réessayez.</translation>
    </message>
    <message>
        <source>Thank you: the logs were sent to Sulvan.</source>
        <translation>Merci : les traces ont été envoyées à Sulvan.</translation>
    </message>
</context>
<context>
    <name>NoticesPage</name>
    <message>
        <source>Sulvan</source>
        <translation>Sulvan</translation>
    </message>
</context>
<context>
    <name>PartnersPopup</name>
    <message>
        <source>No match</source>
        <translation>Aucun résultat</translation>
    </message>
    <message>
        <source>Search other companies</source>
        <translation>Chercher dans les autres entreprises</translation>
    </message>
    <message>
        <source>Search: extension or name</source>
        <translation>Chercher : poste ou nom</translation>
    </message>
</context>
<context>
    <name>PeerPane</name>
    <message>
        <source>Add to contacts</source>
        <translation>Ajouter aux contacts</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Appeler</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Appels</translation>
    </message>
    <message>
        <source>Edit contact</source>
        <translation>Modifier le contact</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Manqué</translation>
    </message>
    <message>
        <source>No calls with them</source>
        <translation>Aucun appel avec cette personne</translation>
    </message>
</context>
<context>
    <name>SearchHitRow</name>
    <message>
        <source>You: </source>
        <translation>Vous : </translation>
    </message>
</context>
<context>
    <name>SendAsDialog</name>
    <message>
        <source>A private link to the original: you choose how long it works.</source>
        <translation>Un lien privé vers l’original : vous choisissez combien de temps il fonctionne.</translation>
    </message>
    <message>
        <source>Both</source>
        <translation>Les deux</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Original-quality link</source>
        <translation>Lien en qualité d’origine</translation>
    </message>
    <message>
        <source>Photo (MMS)</source>
        <translation>Photo (MMS)</translation>
    </message>
    <message>
        <source>Send the photo as…</source>
        <translation>Envoyer la photo comme…</translation>
    </message>
    <message>
        <source>Send the photos as…</source>
        <translation>Envoyer les photos comme…</translation>
    </message>
    <message>
        <source>Shrunk for cell phones, it shows in the conversation.</source>
        <translation>Réduite pour les cellulaires, elle s’affiche dans la conversation.</translation>
    </message>
    <message>
        <source>The shrunk photo, and the link to the original.</source>
        <translation>La photo réduite, et le lien vers l’original.</translation>
    </message>
</context>
<context>
    <name>SessionEndedBar</name>
    <message>
        <source>Finish signing in in your browser…</source>
        <translation>Terminez la connexion dans votre navigateur…</translation>
    </message>
    <message>
        <source>You were signed out of your Sulvan account: its session ended. Sign in again to send and receive your text messages.</source>
        <translation>Vous avez été déconnecté de votre compte Sulvan : sa session a pris fin. Reconnectez-vous pour envoyer et recevoir vos textos.</translation>
    </message>
    <message>
        <source>Open again</source>
        <translation>Rouvrir</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Pas maintenant</translation>
    </message>
</context>
<context>
    <name>Shares</name>
    <message>
        <source>High-quality links aren't offered yet.</source>
        <translation>Les liens haute qualité ne sont pas encore offerts.</translation>
    </message>
    <message>
        <source>A photo is larger than 10 MB.</source>
        <translation>Une photo dépasse 10 Mo.</translation>
    </message>
    <message>
        <source>A photo was moved or deleted.</source>
        <translation>Une photo a été déplacée ou supprimée.</translation>
    </message>
    <message>
        <source>The link couldn't be made. Try again.</source>
        <translation>Le lien n’a pas pu être créé. Réessayez.</translation>
    </message>
    <message>
        <source>The link is off: the photo is no longer online.</source>
        <translation>Le lien est désactivé : la photo n’est plus en ligne.</translation>
    </message>
</context>
<context>
    <name>SmsSearch</name>
    <message>
        <source>Could not search the texts: the service can't be reached.</source>
        <translation>Impossible de chercher dans les textos : le service est injoignable.</translation>
    </message>
    <message>
        <source>Could not search the texts.</source>
        <translation>Impossible de chercher dans les textos.</translation>
    </message>
</context>
<context>
    <name>TextMessages</name>
    <message>
        <source>The pictures are too large to send (10 MB in all).</source>
        <translation>Les images sont trop lourdes pour être envoyées (10 Mo en tout).</translation>
    </message>
    <message>
        <source>The carrier refused these files.</source>
        <translation>L'opérateur a refusé ces fichiers.</translation>
    </message>
    <message>
        <source>Text message not sent.</source>
        <translation>Texto non envoyé.</translation>
    </message>
    <message>
        <source>Text message not sent: the service can't be reached.</source>
        <translation>Texto non envoyé : le service est injoignable.</translation>
    </message>
    <message>
        <source>Older texts of this conversation can't be shown: the service sends them in a piece too large to take.</source>
        <translation>Les textos plus anciens de cette conversation ne peuvent pas être affichés : le service les envoie d’un seul bloc, trop lourd pour être reçu.</translation>
    </message>
    <message>
        <source>The text service sent a message too large to take: some texts may be missing.</source>
        <translation>Le service de textos a envoyé un message trop lourd pour être reçu : des textos pourraient manquer.</translation>
    </message>
</context>
</TS>
