<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>CoreBridge</name>
    <message>
        <source>Account rejected: %1</source>
        <translation>Compte refusé : %1</translation>
    </message>
    <message>
        <source>Invalid activation server address.</source>
        <translation>Adresse du serveur d'activation invalide.</translation>
    </message>
    <message>
        <source>Message not sent (%1).</source>
        <translation>Message non envoyé (%1).</translation>
    </message>
    <message>
        <source>Message not sent: a file is larger than 10 MB.</source>
        <translation>Message non envoyé : un fichier dépasse 10 Mo.</translation>
    </message>
    <message>
        <source>Message not sent: a file was moved or deleted.</source>
        <translation>Message non envoyé : un fichier a été déplacé ou supprimé.</translation>
    </message>
    <message>
        <source>Message not sent: chat is off for this extension.</source>
        <translation>Message non envoyé : la messagerie est désactivée pour ce poste.</translation>
    </message>
    <message>
        <source>Message not sent: files can't be sent yet.</source>
        <translation>Message non envoyé : l'envoi de fichiers n'est pas encore offert.</translation>
    </message>
    <message>
        <source>Message not sent: no such extension.</source>
        <translation>Message non envoyé : ce poste n'existe pas.</translation>
    </message>
    <message>
        <source>No conference on the server: the calls are mixed on this computer.</source>
        <translation>Pas de conférence sur le serveur : les appels sont mélangés sur cet ordinateur.</translation>
    </message>
    <message>
        <source>Setting refused by the administrator: %1</source>
        <translation>Réglage refusé par l'administrateur : %1</translation>
    </message>
    <message>
        <source>Text message not sent.</source>
        <translation>Texto non envoyé.</translation>
    </message>
    <message>
        <source>Thank you: the logs were sent to Sulvan.</source>
        <translation>Merci : les traces ont été envoyées à Sulvan.</translation>
    </message>
    <message>
        <source>That person was no longer in the conference.</source>
        <translation>Cette personne n'était plus dans la conférence.</translation>
    </message>
    <message>
        <source>The agent status didn't change (%1).</source>
        <translation>Le statut d'agent n'a pas changé (%1).</translation>
    </message>
    <message>
        <source>The carrier refused these files.</source>
        <translation>L'opérateur a refusé ces fichiers.</translation>
    </message>
    <message>
        <source>The pictures are too large to send (10 MB in all).</source>
        <translation>Les images sont trop lourdes pour être envoyées (10 Mo en tout).</translation>
    </message>
    <message>
        <source>The Sulvan account sign-in did not finish.</source>
        <translation>La connexion au compte Sulvan n'a pas abouti.</translation>
    </message>
    <message>
        <source>The system refused the transfer: only a call with a person can be transferred, not one with voicemail or a menu.</source>
        <translation>Le système a refusé le transfert : seul un appel avec une personne peut être transféré, pas un appel avec la messagerie vocale ou un menu.</translation>
    </message>
    <message>
        <source>This message is closed: it takes no more answers</source>
        <translation>Ce message est fermé : il ne prend plus de réponse</translation>
    </message>
    <message>
        <source>Transfer failed.</source>
        <translation>Transfert impossible.</translation>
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
        <source>Your Sulvan account session expired: sign in again.</source>
        <translation>Votre session du compte Sulvan a expiré : reconnectez-vous.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Aujourd’hui</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Hier</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>à l'instant</translation>
    </message>
    <message>
        <source>yesterday, %1</source>
        <translation>hier, %1</translation>
    </message>
    <message>
        <source>tomorrow, %1</source>
        <translation>demain, %1</translation>
    </message>
    <message>
        <source>Your line isn't connected yet. Try again in a moment.</source>
        <translation>Votre ligne n'est pas encore connectée. Réessayez dans un instant.</translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation>Appel terminé</translation>
    </message>
    <message>
        <source>Call not allowed</source>
        <translation>Appel non autorisé</translation>
    </message>
    <message>
        <source>Number not found</source>
        <translation>Numéro introuvable</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>Pas de réponse</translation>
    </message>
    <message>
        <source>Incompatible phone</source>
        <translation>Appareil incompatible</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Non disponible</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Occupé</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Annulé</translation>
    </message>
    <message>
        <source>Service unavailable, try again</source>
        <translation>Service indisponible, réessayez</translation>
    </message>
    <message>
        <source>Declined</source>
        <translation>Refusé</translation>
    </message>
    <message>
        <source>Call lost: no audio had come in for 30 seconds.</source>
        <translation>Appel perdu : plus aucun son ne venait depuis 30 secondes.</translation>
    </message>
    <message>
        <source>Network or server problem (%1)</source>
        <translation>Problème de réseau ou de serveur (%1)</translation>
    </message>
    <message>
        <source>Call failed (%1)</source>
        <translation>Échec de l'appel (%1)</translation>
    </message>
    <message numerus="yes">
        <source>%n min ago</source>
        <translation>
            <numerusform>il y a %n min</numerusform>
            <numerusform>il y a %n min</numerusform>
        </translation>
    </message>
    <message>
        <source>Could not remove that person.</source>
        <translation>Impossible de retirer cette personne.</translation>
    </message>
    <message>
        <source>Call parked. It waits on the Park key in Keys, where you or a colleague take it back.</source>
        <translation>Appel parqué. Il attend sur la touche Parcage, dans Touches, où vous ou un collègue le reprenez.</translation>
    </message>
    <message>
        <source>No call is parked there.</source>
        <translation>Aucun appel parqué ici.</translation>
    </message>
    <message>
        <source>The park isn't available right now, so the call stays here: a parked call couldn't be taken back.</source>
        <translation>Le parcage n'est pas disponible pour l'instant, l'appel reste ici : un appel parqué ne pourrait pas être repris.</translation>
    </message>
    <message>
        <source>Answer the call first.</source>
        <translation>Répondez d'abord à l'appel.</translation>
    </message>
    <message>
        <source>This line isn't connected.</source>
        <translation>Cette ligne n'est pas connectée.</translation>
    </message>
    <message>
        <source>The key didn't work (%1).</source>
        <translation>La touche n'a pas fonctionné (%1).</translation>
    </message>
    <message>
        <source>Audio device unavailable.</source>
        <translation>Appareil audio indisponible.</translation>
    </message>
    <message>
        <source>%1 is used for calls.</source>
        <translation>%1 sert maintenant aux appels.</translation>
    </message>
    <message>
        <source>%1 unplugged: back to the previous device.</source>
        <translation>%1 débranché : retour à l'appareil précédent.</translation>
    </message>
    <message>
        <source>This phone was replaced by another computer. Activate it again to use it here.</source>
        <translation>Ce téléphone a été remplacé par un autre ordinateur. Activez-le de nouveau pour l’utiliser ici.</translation>
    </message>
    <message>
        <source>This phone was deactivated by the administrator.</source>
        <translation>Ce téléphone a été désactivé par l’administrateur.</translation>
    </message>
    <message>
        <source>This activation key is invalid, expired or already used.</source>
        <translation>Cette clé d’activation est invalide, expirée ou déjà utilisée.</translation>
    </message>
    <message>
        <source>Activation server unreachable, retrying shortly.</source>
        <translation>Serveur d’activation injoignable, nouvel essai sous peu.</translation>
    </message>
    <message>
        <source>Synced with Sulvan.</source>
        <translation>Synchronisé avec Sulvan.</translation>
    </message>
    <message>
        <source>The Sulvan account sign-in could not start.</source>
        <translation>La connexion au compte Sulvan n’a pas pu démarrer.</translation>
    </message>
    <message>
        <source>Your Sulvan account session ended. Sign in again.</source>
        <translation>La session de votre compte Sulvan a pris fin. Connectez-vous de nouveau.</translation>
    </message>
    <message>
        <source>This softphone isn't given to you. Ask your administrator.</source>
        <translation>Ce téléphone logiciel ne vous est pas attribué. Demandez à votre administrateur.</translation>
    </message>
    <message>
        <source>Signing in isn't available yet. Use the activation code.</source>
        <translation>La connexion n’est pas encore offerte. Utilisez le code d’activation.</translation>
    </message>
    <message>
        <source>Sulvan couldn't be reached. Try again in a moment.</source>
        <translation>Impossible de joindre Sulvan. Réessayez dans un moment.</translation>
    </message>
    <message>
        <source>wrong credentials</source>
        <translation>identifiants incorrects</translation>
    </message>
    <message>
        <source>unknown account</source>
        <translation>compte inconnu</translation>
    </message>
    <message>
        <source>no answer from the server</source>
        <translation>le serveur ne répond pas</translation>
    </message>
    <message>
        <source>server unreachable</source>
        <translation>serveur injoignable</translation>
    </message>
    <message>
        <source>error: %1</source>
        <translation>erreur : %1</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>erreur inconnue</translation>
    </message>
    <message>
        <source>The system didn&apos;t let Sulvan Ilo unmute the microphone. Use the mute key on the keyboard or the headset, or the system&apos;s sound settings.</source>
        <translation>Le système n&apos;a pas laissé Sulvan Ilo réactiver le micro. Utilisez la touche de sourdine du clavier ou du casque, ou les réglages de son du système.</translation>
    </message>
    <message>
        <source>No line is set up.</source>
        <translation>Aucune ligne n&apos;est configurée.</translation>
    </message>
    <message>
        <source>Could not place the call (%1).</source>
        <translation>Impossible de passer l&apos;appel (%1).</translation>
    </message>
    <message>
        <source>No line is connected.</source>
        <translation>Aucune ligne n&apos;est connectée.</translation>
    </message>
    <message>
        <source>Voicemail can&apos;t be called.</source>
        <translation>Impossible d&apos;appeler la messagerie vocale.</translation>
    </message>
    <message>
        <source>Line %1 not connected, retrying…</source>
        <translation>Ligne %1 non connectée, nouvel essai…</translation>
    </message>
    <message>
        <source>Line %1 connecting…</source>
        <translation>Ligne %1 en cours de connexion…</translation>
    </message>
    <message>
        <source>No line set up</source>
        <translation>Aucune ligne configurée</translation>
    </message>
    <message>
        <source>Line %1</source>
        <translation>Ligne %1</translation>
    </message>
</context>
<context>
    <name>Transport</name>
    <message>
        <source>This setting is locked by your administrator.</source>
        <translation>Ce réglage est verrouillé par votre administrateur.</translation>
    </message>
    <message>
        <source>Setting refused.</source>
        <translation>Réglage refusé.</translation>
    </message>
</context>
<context>
    <name>NotBuilt</name>
    <message>
        <source>This isn&apos;t available in this version yet.</source>
        <translation>Ce n&apos;est pas encore offert dans cette version.</translation>
    </message>
</context>
</TS>
