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
</TS>
