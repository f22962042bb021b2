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
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
</context>
</TS>
