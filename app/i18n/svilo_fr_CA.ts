<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>CoreBridge</name>
    <message>
        <source>A contact change was refused by the server.</source>
        <translation>Le serveur a refusé une modification de contact.</translation>
    </message>
    <message>
        <source>Account rejected: %1</source>
        <translation>Compte refusé : %1</translation>
    </message>
    <message>
        <source>Invalid activation server address.</source>
        <translation>Adresse du serveur d'activation invalide.</translation>
    </message>
    <message>
        <source>Marked as spam here, but the report couldn't be sent to Sulvan</source>
        <translation>Marqué comme spam ici, mais le signalement n’a pas pu être envoyé à Sulvan</translation>
    </message>
    <message>
        <source>Marked as spam on this computer</source>
        <translation>Marqué comme spam sur cet ordinateur</translation>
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
        <source>Report and clip sent to Sulvan (%1)</source>
        <translation>Signalement et extrait envoyés à Sulvan (%1)</translation>
    </message>
    <message>
        <source>Report sent to Sulvan (%1)</source>
        <translation>Signalement envoyé à Sulvan (%1)</translation>
    </message>
    <message>
        <source>Setting refused by the administrator: %1</source>
        <translation>Réglage refusé par l'administrateur : %1</translation>
    </message>
    <message>
        <source>Setting refused.</source>
        <translation>Réglage refusé.</translation>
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
        <source>This recording can't be played.</source>
        <translation>Cet enregistrement ne peut pas être lu.</translation>
    </message>
    <message>
        <source>This setting is locked by your administrator.</source>
        <translation>Ce réglage est verrouillé par votre administrateur.</translation>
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
        <source>This isn&apos;t available in this version yet.</source>
        <translation>Ce n&apos;est pas encore offert dans cette version.</translation>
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
    <name>CodeTiles</name>
    <message>
        <source>Anchor</source>
        <translation>Ancre</translation>
    </message>
    <message>
        <source>Banana</source>
        <translation>Banane</translation>
    </message>
    <message>
        <source>Cactus</source>
        <translation>Cactus</translation>
    </message>
    <message>
        <source>Dolphin</source>
        <translation>Dauphin</translation>
    </message>
    <message>
        <source>Elephant</source>
        <translation>Éléphant</translation>
    </message>
    <message>
        <source>Flamingo</source>
        <translation>Flamant</translation>
    </message>
    <message>
        <source>Giraffe</source>
        <translation>Girafe</translation>
    </message>
    <message>
        <source>Helicopter</source>
        <translation>Hélicoptère</translation>
    </message>
    <message>
        <source>Juggler</source>
        <translation>Jongleur</translation>
    </message>
    <message>
        <source>Kangaroo</source>
        <translation>Kangourou</translation>
    </message>
    <message>
        <source>Mountain</source>
        <translation>Montagne</translation>
    </message>
    <message>
        <source>Nest</source>
        <translation>Nid</translation>
    </message>
    <message>
        <source>Panda</source>
        <translation>Panda</translation>
    </message>
    <message>
        <source>Quebec</source>
        <translation>Québec</translation>
    </message>
    <message>
        <source>Robot</source>
        <translation>Robot</translation>
    </message>
    <message>
        <source>Sushi</source>
        <translation>Sushi</translation>
    </message>
    <message>
        <source>Tiger</source>
        <translation>Tigre</translation>
    </message>
    <message>
        <source>Violin</source>
        <translation>Violon</translation>
    </message>
    <message>
        <source>Yo-yo</source>
        <translation>Yo-yo</translation>
    </message>
    <message>
        <source>Zebra</source>
        <translation>Zèbre</translation>
    </message>
    <message>
        <source>Letters</source>
        <translation>Lettres</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Images</translation>
    </message>
</context>
<context>
    <name>CallsPanel</name>
    <message>
        <source>Calls</source>
        <translation>Appels</translation>
    </message>
    <message>
        <source>Conference (%1)</source>
        <translation>Conférence (%1)</translation>
    </message>
    <message>
        <source>Conference on the server (%1)</source>
        <translation>Conférence sur le serveur (%1)</translation>
    </message>
    <message>
        <source>Add call</source>
        <translation>Ajouter un appel</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Fusionner</translation>
    </message>
    <message>
        <source>End conference</source>
        <translation>Terminer la conférence</translation>
    </message>
    <message>
        <source>Join adds a call to the conference.</source>
        <translation>Rejoindre ajoute un appel à la conférence.</translation>
    </message>
    <message>
        <source>Merge puts everyone in one conference.</source>
        <translation>Fusionner réunit tout le monde dans une conférence.</translation>
    </message>
    <message>
        <source>Participant</source>
        <translation>Participant</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>Retirer %1</translation>
    </message>
    <message>
        <source>The microphone “%1” is muted in the system: nobody hears you.</source>
        <translation>Le micro « %1 » est coupé dans le système : personne ne vous entend.</translation>
    </message>
    <message>
        <source>The microphone is muted in the system: nobody hears you.</source>
        <translation>Le micro est coupé dans le système : personne ne vous entend.</translation>
    </message>
    <message>
        <source>You are muted: nobody hears you.</source>
        <translation>Votre micro est coupé : personne ne vous entend.</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Réactiver le micro</translation>
    </message>
</context>
<context>
    <name>CallCard</name>
    <message>
        <source>Incoming call</source>
        <translation>Appel entrant</translation>
    </message>
    <message>
        <source>Calling…</source>
        <translation>Appel en cours…</translation>
    </message>
    <message>
        <source>Ringing…</source>
        <translation>Sonnerie…</translation>
    </message>
    <message>
        <source>On hold</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Put on hold by the other party</source>
        <translation>Mis en attente par l'interlocuteur</translation>
    </message>
    <message>
        <source>Conference on the server</source>
        <translation>Conférence sur le serveur</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Répondre</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Muet</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Réactiver</translation>
    </message>
    <message>
        <source>Hold</source>
        <translation>Attente</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reprendre</translation>
    </message>
    <message>
        <source>Hang up</source>
        <translation>Raccrocher</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Keypad</source>
        <translation>Clavier</translation>
    </message>
    <message>
        <source>Transfer</source>
        <translation>Transférer</translation>
    </message>
    <message>
        <source>Transfer to… (number)</source>
        <translation>Transférer vers… (numéro)</translation>
    </message>
    <message>
        <source>To the voicemail of %1</source>
        <translation>Vers la messagerie vocale de %1</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Park</source>
        <translation>Parquer</translation>
    </message>
    <message>
        <source>a call is waiting</source>
        <translation>un appel attend</translation>
    </message>
    <message>
        <source>The call waits in the park; you or a colleague take it back from Keys</source>
        <translation>L'appel attend dans le parcage ; vous ou un collègue le reprenez depuis Touches</translation>
    </message>
    <message>
        <source>The park isn't available: the call couldn't be taken back</source>
        <translation>Le parcage n'est pas disponible : l'appel ne pourrait pas être repris</translation>
    </message>
    <message>
        <source>The park isn't available right now, so the call stays here: a parked call couldn't be taken back.</source>
        <translation>Le parcage n'est pas disponible pour l'instant, l'appel reste ici : un appel parqué ne pourrait pas être repris.</translation>
    </message>
    <message>
        <source>Split</source>
        <translation>Séparer</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Rejoindre</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistiques</translation>
    </message>
    <message>
        <source>Message from</source>
        <translation>Message de</translation>
    </message>
    <message>
        <source>Call back</source>
        <translation>Rappeler</translation>
    </message>
</context>
<context>
    <name>CallStats</name>
    <message>
        <source>Estimated quality</source>
        <translation>Qualité estimée</translation>
    </message>
    <message>
        <source>Packet loss</source>
        <translation>Perte de paquets</translation>
    </message>
    <message>
        <source>Jitter</source>
        <translation>Gigue</translation>
    </message>
    <message>
        <source>Round trip</source>
        <translation>Aller-retour</translation>
    </message>
    <message>
        <source>Bitrate in / out</source>
        <translation>Débit reçu / envoyé</translation>
    </message>
    <message>
        <source>Jitter buffer</source>
        <translation>Tampon de gigue</translation>
    </message>
    <message>
        <source>Estimated MOS</source>
        <translation>MOS estimé</translation>
    </message>
    <message>
        <source>Codec</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Chiffrement</translation>
    </message>
    <message>
        <source>Encrypted (SRTP)</source>
        <translation>Chiffré (SRTP)</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>Non chiffré</translation>
    </message>
    <message>
        <source>Local media</source>
        <translation>Média local</translation>
    </message>
    <message>
        <source>Remote media</source>
        <translation>Média distant</translation>
    </message>
    <message>
        <source>Report poor audio quality</source>
        <translation>Signaler un son de mauvaise qualité</translation>
    </message>
    <message>
        <source>Reported: sent after the call</source>
        <translation>Signalé : envoyé après l'appel</translation>
    </message>
</context>
<context>
    <name>CallAlerts</name>
    <message>
        <source>Incoming call: %1</source>
        <translation>Appel entrant : %1</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Répondre</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Answer the incoming call</source>
        <translation>Répondre à l’appel entrant</translation>
    </message>
    <message>
        <source>Decline the incoming call</source>
        <translation>Refuser l’appel entrant</translation>
    </message>
</context>
<context>
    <name>IncomingCard</name>
    <message>
        <source>Incoming call</source>
        <translation>Appel entrant</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Répondre</translation>
    </message>
</context>
<context>
    <name>IncomingWindow</name>
    <message>
        <source>Incoming call</source>
        <translation>Appel entrant</translation>
    </message>
</context>
<context>
    <name>IncomingKeys</name>
    <message>
        <source>%1 answers</source>
        <translation>%1 pour répondre</translation>
    </message>
    <message>
        <source>%1 declines</source>
        <translation>%1 pour refuser</translation>
    </message>
</context>
<context>
    <name>IncomingPopup</name>
    <message>
        <source>Incoming call</source>
        <translation>Appel entrant</translation>
    </message>
</context>
<context>
    <name>CallerIdChip</name>
    <message>
        <source>Call with: %1</source>
        <translation>Appeler avec : %1</translation>
    </message>
    <message>
        <source>Main number</source>
        <translation>Numéro principal</translation>
    </message>
</context>
<context>
    <name>CallerIdDialog</name>
    <message>
        <source>Call now</source>
        <translation>Appeler maintenant</translation>
    </message>
    <message>
        <source>Call with which number?</source>
        <translation>Appeler avec quel numéro?</translation>
    </message>
    <message>
        <source>Calling 911 with the main number in %1 s</source>
        <translation>Appel au 911 avec le numéro principal dans %1 s</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Emergency 911</source>
        <translation>Urgence 911</translation>
    </message>
    <message>
        <source>Main number</source>
        <translation>Numéro principal</translation>
    </message>
    <message>
        <source>Which number and address?</source>
        <translation>Quel numéro et quelle adresse?</translation>
    </message>
</context>
<context>
    <name>DialerField</name>
    <message>
        <source>Delete</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Number for a new call</source>
        <translation>Numéro du nouvel appel</translation>
    </message>
    <message>
        <source>Number or name</source>
        <translation>Numéro ou nom</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Paste a number</source>
        <translation>Coller un numéro</translation>
    </message>
</context>
<context>
    <name>DialerLineStatus</name>
    <message>
        <source>Call from</source>
        <translation>Appeler avec</translation>
    </message>
    <message>
        <source>Line for this call</source>
        <translation>Ligne pour cet appel</translation>
    </message>
</context>
<context>
    <name>DialerPage</name>
    <message>
        <source>Call</source>
        <translation>Appeler</translation>
    </message>
    <message>
        <source>No phone number in what you copied</source>
        <translation>Aucun numéro de téléphone dans ce que vous avez copié</translation>
    </message>
    <message>
        <source>The line this number last called you on</source>
        <translation>La ligne sur laquelle ce numéro vous a appelé</translation>
    </message>
</context>
<context>
    <name>DialerSideLinks</name>
    <message numerus="yes">
        <source>%n new voicemail(s)</source>
        <translation>
            <numerusform>%n nouveau message vocal</numerusform>
            <numerusform>%n nouveaux messages vocaux</numerusform>
        </translation>
    </message>
    <message>
        <source>Call forwarding</source>
        <translation>Renvoi d'appels</translation>
    </message>
    <message>
        <source>Forward on</source>
        <translation>Renvoi actif</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Écouter</translation>
    </message>
    <message>
        <source>Phone features</source>
        <translation>Fonctions du téléphone</translation>
    </message>
</context>
<context>
    <name>SetupPage</name>
    <message>
        <source>Code good until %1</source>
        <translation>Code valide jusqu’à %1</translation>
    </message>
    <message>
        <source>New code in %1</source>
        <translation>Nouveau code dans %1</translation>
    </message>
    <message>
        <source>Welcome to Sulvan Ilo</source>
        <translation>Bienvenue dans Sulvan Ilo</translation>
    </message>
    <message>
        <source>Activate this phone with Sulvan: your administrator links it to your line in a few seconds.</source>
        <translation>Activez ce téléphone avec Sulvan : votre administrateur le relie à votre ligne en quelques secondes.</translation>
    </message>
    <message>
        <source>Activate with Sulvan</source>
        <translation>Activer avec Sulvan</translation>
    </message>
    <message>
        <source>Manual setup (advanced)</source>
        <translation>Configuration manuelle (avancé)</translation>
    </message>
    <message>
        <source>Activating…</source>
        <translation>Activation…</translation>
    </message>
    <message>
        <source>Activation code</source>
        <translation>Code d’activation</translation>
    </message>
    <message>
        <source>Give this code to your administrator, or enter it at </source>
        <translation>Donnez ce code à votre administrateur, ou entrez-le sur </translation>
    </message>
    <message>
        <source> (Devices › Activate a device).</source>
        <translation> (Appareils › Activer un appareil).</translation>
    </message>
    <message>
        <source>Copy code</source>
        <translation>Copier le code</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Copié</translation>
    </message>
    <message>
        <source>I have an activation key</source>
        <translation>J’ai une clé d’activation</translation>
    </message>
    <message>
        <source>XXXX-XXXX-XXXX</source>
        <translation>XXXX-XXXX-XXXX</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Activer</translation>
    </message>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
    <message>
        <source>Sign in with Sulvan</source>
        <translation>Se connecter avec Sulvan</translation>
    </message>
    <message>
        <source>Back to the code</source>
        <translation>Retour au code</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>SigninPanel</name>
    <message>
        <source>Finish signing in in your browser, then come back here.</source>
        <translation>Terminez la connexion dans votre navigateur, puis revenez ici.</translation>
    </message>
    <message>
        <source>Looking for your softphones…</source>
        <translation>Recherche de vos téléphones logiciels…</translation>
    </message>
    <message>
        <source>Activating…</source>
        <translation>Activation…</translation>
    </message>
    <message>
        <source>No softphone is given to %1 yet. Ask your administrator, or use the activation code.</source>
        <translation>Aucun téléphone logiciel n’est encore attribué à %1. Demandez à votre administrateur, ou utilisez le code d’activation.</translation>
    </message>
    <message>
        <source>Signed in as %1. Choose the softphone to use on this computer:</source>
        <translation>Connecté en tant que %1. Choisissez le téléphone logiciel à utiliser sur cet ordinateur :</translation>
    </message>
    <message>
        <source>Sign in with Sulvan</source>
        <translation>Se connecter avec Sulvan</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Réessayer</translation>
    </message>
</context>
<context>
    <name>ManualForm</name>
    <message>
        <source>User</source>
        <translation>Utilisateur</translation>
    </message>
    <message>
        <source>Domain</source>
        <translation>Domaine</translation>
    </message>
    <message>
        <source>pbx.sulvan.com</source>
        <translation>pbx.sulvan.com</translation>
    </message>
    <message>
        <source>Authentication ID</source>
        <translation>ID d’authentification</translation>
    </message>
    <message>
        <source>optional</source>
        <translation>facultatif</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Mandataire</translation>
    </message>
    <message>
        <source>optional, e.g. sip:pbx.sulvan.com</source>
        <translation>facultatif, p. ex. sip:pbx.sulvan.com</translation>
    </message>
    <message>
        <source>Transport</source>
        <translation>Transport</translation>
    </message>
    <message>
        <source>Display name</source>
        <translation>Nom affiché</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>A call is parked: open Keys to take it back</source>
        <translation>Un appel est parqué : ouvrez Touches pour le reprendre</translation>
    </message>
    <message>
        <source>%1 calls are parked: open Keys to take them back</source>
        <translation>%1 appels sont parqués : ouvrez Touches pour les reprendre</translation>
    </message>
    <message>
        <source>Keypad</source>
        <translation>Clavier</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Touches</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Boîte vocale</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Sulvan</source>
        <translation>Sulvan</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
</context>
<context>
    <name>LineStatus</name>
    <message>
        <source>DND</source>
        <translation>NPD</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message>
        <source>Main server: %1
Backup server: %2</source>
        <translation>Serveur principal : %1
Serveur de relève : %2</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>connecté</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>non connecté</translation>
    </message>
</context>
<context>
    <name>AgentChip</name>
    <message>
        <source>Available</source>
        <translation>Disponible</translation>
    </message>
    <message>
        <source>On demand</source>
        <translation>Sur demande</translation>
    </message>
    <message>
        <source>On break</source>
        <translation>En pause</translation>
    </message>
    <message>
        <source>Logged out</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>Agent %1: %2</source>
        <translation>Agent %1 : %2</translation>
    </message>
</context>
<context>
    <name>FeaturesDialog</name>
    <message>
        <source>Phone features</source>
        <translation>Fonctions du téléphone</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Take my call here</source>
        <translation>Prendre mon appel ici</translation>
    </message>
    <message>
        <source>Brings your call from your desk phone or another computer to this one, without ringing (*11).</source>
        <translation>Amène votre appel de votre téléphone de bureau ou d'un autre ordinateur vers celui-ci, sans sonnerie (*11).</translation>
    </message>
    <message>
        <source>Call forwarding</source>
        <translation>Renvoi d'appels</translation>
    </message>
    <message>
        <source>Send your calls to another number or extension.</source>
        <translation>Envoyer vos appels vers un autre numéro ou un poste.</translation>
    </message>
    <message>
        <source>Turn Do not disturb off</source>
        <translation>Désactiver Ne pas déranger</translation>
    </message>
    <message>
        <source>Turn Do not disturb on</source>
        <translation>Activer Ne pas déranger</translation>
    </message>
    <message>
        <source>Calls go to voicemail.</source>
        <translation>Les appels vont à la messagerie.</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Messagerie vocale</translation>
    </message>
    <message>
        <source>Your messages and greetings.</source>
        <translation>Vos messages et vos salutations.</translation>
    </message>
    <message>
        <source>Hide my number on the next call</source>
        <translation>Masquer mon numéro au prochain appel</translation>
    </message>
    <message>
        <source>The next person you call doesn't see your number (*67).</source>
        <translation>La prochaine personne appelée ne voit pas votre numéro (*67).</translation>
    </message>
    <message>
        <source>Next call straight to voicemail</source>
        <translation>Prochain appel directement à la messagerie</translation>
    </message>
    <message>
        <source>Your next call to a colleague goes to their voicemail without ringing (*97).</source>
        <translation>Votre prochain appel à un collègue va à sa messagerie sans sonner (*97).</translation>
    </message>
</context>
<context>
    <name>CallElsewhereBanner</name>
    <message>
        <source>Call on another phone: %1</source>
        <translation>Appel sur un autre téléphone : %1</translation>
    </message>
    <message>
        <source>Take my call here</source>
        <translation>Prendre mon appel ici</translation>
    </message>
</context>
<context>
    <name>AfterCallPanel</name>
    <message>
        <source>Call ended</source>
        <translation>Appel terminé</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>Pas de réponse</translation>
    </message>
    <message>
        <source>Your number: %1</source>
        <translation>Votre numéro : %1</translation>
    </message>
    <message>
        <source>Call back</source>
        <translation>Rappeler</translation>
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
        <source>Add contact</source>
        <translation>Ajouter un contact</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Not spam</source>
        <translation>Ce n’est pas un spam</translation>
    </message>
    <message>
        <source>Spam</source>
        <translation>Spam</translation>
    </message>
    <message>
        <source>Who was this?</source>
        <translation>Qui était-ce?</translation>
    </message>
    <message>
        <source>E.g. Jean, plumber, call back Monday</source>
        <translation>Ex. : Jean, plombier, rappeler lundi</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>KeysPage</name>
    <message>
        <source>Keys</source>
        <translation>Touches</translation>
    </message>
    <message>
        <source>During a call, a colleague's key transfers the call to them and a park key parks it.</source>
        <translation>Pendant un appel, la touche d'un collègue lui transfère l'appel et une touche de parcage le parque.</translation>
    </message>
    <message>
        <source>Your lines, your colleagues (busy lamps) and the park, like on a desk phone.</source>
        <translation>Vos lignes, vos collègues (voyants d'occupation) et le parcage, comme sur un téléphone de bureau.</translation>
    </message>
    <message>
        <source>Choose colleagues…</source>
        <translation>Choisir des collègues…</translation>
    </message>
    <message>
        <source>A call is waiting in the park.</source>
        <translation>Un appel attend dans le parcage.</translation>
    </message>
    <message>
        <source>%1 calls are waiting in the park.</source>
        <translation>%1 appels attendent dans le parcage.</translation>
    </message>
    <message>
        <source>Press the blinking Park key to take it back.</source>
        <translation>Appuyez sur la touche Parcage qui clignote pour le reprendre.</translation>
    </message>
    <message>
        <source>No keys yet: they appear once a line is connected.</source>
        <translation>Pas encore de touches : elles paraissent quand une ligne est connectée.</translation>
    </message>
    <message>
        <source>Free</source>
        <translation>Libre</translation>
    </message>
    <message>
        <source>Ringing</source>
        <translation>Sonne</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Occupé</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>Disponible</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Vide</translation>
    </message>
    <message>
        <source>A call is parked</source>
        <translation>Un appel est parqué</translation>
    </message>
    <message>
        <source>%1 calls parked</source>
        <translation>%1 appels parqués</translation>
    </message>
    <message>
        <source>Line %1</source>
        <translation>Ligne %1</translation>
    </message>
    <message>
        <source>Park %1</source>
        <translation>Parcage %1</translation>
    </message>
    <message>
        <source>Park</source>
        <translation>Parcage</translation>
    </message>
    <message>
        <source>Speed dial</source>
        <translation>Composition rapide</translation>
    </message>
    <message>
        <source>Busy lamps</source>
        <translation>Voyants d'occupation</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Check the colleagues you want to see busy or ringing. The choice follows you on all your phones.</source>
        <translation>Cochez les collègues que vous voulez voir occupés ou en train de sonner. Ce choix vous suit sur tous vos téléphones.</translation>
    </message>
</context>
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
    <name>DesktopNotifier</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>DiagnosticsPage</name>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnostics</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Open Sulvan Ilo</source>
        <translation>Ouvrir Sulvan Ilo</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Messagerie vocale</translation>
    </message>
    <message>
        <source>Voicemail (%1 new)</source>
        <translation>Messagerie vocale (%1 nouveaux)</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>New voicemail</source>
        <translation>Nouveau message vocal</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Appel manqué</translation>
    </message>
    <message numerus="yes">
        <source>%n new message(s) in your voicemail.</source>
        <translation>
            <numerusform>%n nouveau message dans votre messagerie vocale.</numerusform>
            <numerusform>%n nouveaux messages dans votre messagerie vocale.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n missed call(s)</source>
        <translation>
            <numerusform>%n appel manqué</numerusform>
            <numerusform>%n appels manqués</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new voicemail(s)</source>
        <translation>
            <numerusform>%n nouveau message vocal</numerusform>
            <numerusform>%n nouveaux messages vocaux</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>VoicemailPage</name>
    <message>
        <source>Voicemail</source>
        <translation>Messagerie vocale</translation>
    </message>
</context>
<context>
    <name>ContactsPage</name>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
</context>
<context>
    <name>MessagesPage</name>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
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
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
</context>
</TS>
