<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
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
        <translation>Le micro « %1 » est coupé dans le système : personne ne vous entend.</translation>
    </message>
    <message>
        <source>The microphone is muted in the system: nobody hears you.</source>
        <translation>Le micro est coupé dans le système : personne ne vous entend.</translation>
    </message>
    <message>
        <source>You are muted: nobody hears you.</source>
        <translation>Votre micro est coupé : personne ne vous entend.</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Réactiver le micro</translation>
    </message>
    <message>
        <source>Unmute the microphone</source>
        <translation>Réactiver le micro</translation>
    </message>
    <message numerus="yes">
        <source>Unmute %n call(s)</source>
        <translation>
            <numerusform>Réactiver le micro de %n appel</numerusform>
            <numerusform>Réactiver le micro de %n appels</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CallCard</name>
    <message>
        <source>Incoming call on %1</source>
        <translation>Appel entrant sur %1</translation>
    </message>
    <message>
        <source>Dial extension %1 on the keypad.</source>
        <translation>Composez le poste %1 au clavier.</translation>
    </message>
    <message>
        <source>Extension %1: dial it on the keypad once the call is answered.</source>
        <translation>Poste %1 : composez-le au clavier dès qu’on répond.</translation>
    </message>
    <message>
        <source>You declined</source>
        <translation>Vous avez refusé</translation>
    </message>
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
        <translation>Mis en attente par l’interlocuteur</translation>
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
        <translation>Vers la boîte vocale de %1</translation>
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
        <translation>L’appel attend dans le parcage; vous ou un collègue le reprenez depuis Touches</translation>
    </message>
    <message>
        <source>The park isn't available: the call couldn't be taken back</source>
        <translation>Le parcage n’est pas disponible : l’appel ne pourrait pas être repris</translation>
    </message>
    <message>
        <source>The park isn't available right now, so the call stays here: a parked call couldn't be taken back.</source>
        <translation>Le parcage n’est pas disponible pour l’instant, l’appel reste ici : un appel parqué ne pourrait pas être repris.</translation>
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
        <translation>Signalé : envoyé après l’appel</translation>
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
        <translation>Appeler avec : %1</translation>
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
        <translation>Renvoi d’appels</translation>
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
        <translation>Amène votre appel de votre téléphone de bureau ou d’un autre ordinateur vers celui-ci, sans sonnerie (*11).</translation>
    </message>
    <message>
        <source>Call forwarding</source>
        <translation>Renvoi d’appels</translation>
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
        <translation>Les appels vont à la boîte vocale.</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Boîte vocale</translation>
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
        <translation>Prochain appel directement à la boîte vocale</translation>
    </message>
    <message>
        <source>Your next call to a colleague goes to their voicemail without ringing (*97).</source>
        <translation>Votre prochain appel à un collègue va à sa boîte vocale sans sonner (*97).</translation>
    </message>
</context>
<context>
    <name>CallElsewhereBanner</name>
    <message>
        <source>Call on another phone: %1</source>
        <translation>Appel sur un autre téléphone : %1</translation>
    </message>
    <message>
        <source>Take my call here</source>
        <translation>Prendre mon appel ici</translation>
    </message>
</context>
<context>
    <name>AfterCallPanel</name>
    <message>
        <source>You declined the call</source>
        <translation>Vous avez refusé l’appel</translation>
    </message>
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
        <translation>Votre numéro : %1</translation>
    </message>
    <message>
        <source>Call back</source>
        <translation>Rappeler</translation>
    </message>
    <message>
        <source>Call again</source>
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
        <translation>Ex. : Jean, plombier, rappeler lundi</translation>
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
        <translation>Pendant un appel, la touche d’un collègue lui transfère l’appel et une touche de parcage le parque.</translation>
    </message>
    <message>
        <source>Your lines, your colleagues (busy lamps) and the park, like on a desk phone.</source>
        <translation>Vos lignes, vos collègues (voyants d’occupation) et le parcage, comme sur un téléphone de bureau.</translation>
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
        <translation>Pas encore de touches : elles paraissent quand une ligne est connectée.</translation>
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
        <translation>Voyants d’occupation</translation>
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
    <name>Calls</name>
    <message>
        <source>The call couldn't be put on hold. Try again.</source>
        <translation>L’appel n’a pas pu être mis en attente. Réessayez.</translation>
    </message>
    <message>
        <source>The call couldn't be resumed. Try again.</source>
        <translation>L’appel n’a pas pu être repris. Réessayez.</translation>
    </message>
    <message>
        <source>Call parked. It waits on the Park key in Keys, where you or a colleague take it back.</source>
        <translation>Appel parqué. Il attend sur la touche Parcage, dans Touches, où vous ou un collègue le reprenez.</translation>
    </message>
    <message>
        <source>The park didn't take the call, so it stays here.</source>
        <translation>Le parcage n’a pas pris l’appel : il reste ici.</translation>
    </message>
    <message>
        <source>Transfer failed.</source>
        <translation>Transfert impossible.</translation>
    </message>
    <message>
        <source>The system refused the transfer: only a call with a person can be transferred, not one with voicemail or a menu.</source>
        <translation>Le système a refusé le transfert : seul un appel avec une personne peut être transféré, pas un appel avec la boîte vocale ou un menu.</translation>
    </message>
</context>
<context>
    <name>CallTexts</name>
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
        <translation>Appel perdu : plus aucun son ne venait depuis 30 secondes.</translation>
    </message>
    <message>
        <source>Network or server problem (%1)</source>
        <translation>Problème de réseau ou de serveur (%1)</translation>
    </message>
    <message>
        <source>Call failed (%1)</source>
        <translation>Échec de l'appel (%1)</translation>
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
        <translation>erreur : %1</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>erreur inconnue</translation>
    </message>
</context>
<context>
    <name>Dialer</name>
    <message>
        <source>No line is set up.</source>
        <translation>Aucune ligne n’est configurée.</translation>
    </message>
    <message>
        <source>Could not place the call (%1).</source>
        <translation>Impossible de passer l’appel (%1).</translation>
    </message>
    <message>
        <source>No line is connected.</source>
        <translation>Aucune ligne n’est connectée.</translation>
    </message>
    <message>
        <source>Voicemail can't be called.</source>
        <translation>Impossible d’appeler la boîte vocale.</translation>
    </message>
</context>
<context>
    <name>Lines</name>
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
    <name>AudioDevices</name>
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
        <translation>%1 débranché : retour à l’appareil précédent.</translation>
    </message>
    <message>
        <source>%1 unplugged: calls now use the system's default device.</source>
        <translation>%1 débranché : les appels passent maintenant par l’appareil par défaut du système.</translation>
    </message>
    <message>
        <source>%1 unplugged: calls now use %2.</source>
        <translation>%1 débranché : les appels passent maintenant par %2.</translation>
    </message>
    <message>
        <source>%1 can't record: the call uses %2.</source>
        <translation>%1 ne peut pas enregistrer : l’appel utilise %2.</translation>
    </message>
    <message>
        <source>%1 can't record: the call uses the system's default microphone.</source>
        <translation>%1 ne peut pas enregistrer : l’appel utilise le microphone par défaut du système.</translation>
    </message>
    <message>
        <source>the system's default device</source>
        <translation>l’appareil par défaut du système</translation>
    </message>
    <message>
        <source>%1 unplugged: calls now ring on the system's default device.</source>
        <translation>%1 débranché : les appels sonnent maintenant sur l’appareil par défaut du système.</translation>
    </message>
    <message>
        <source>%1 unplugged: calls now ring on %2.</source>
        <translation>%1 débranché : les appels sonnent maintenant sur %2.</translation>
    </message>
    <message>
        <source>%1 unplugged: back to the previous device; calls ring on %2.</source>
        <translation>%1 débranché : retour à l’appareil précédent; les appels sonnent sur %2.</translation>
    </message>
    <message>
        <source>%1 unplugged: calls now use and ring on %2.</source>
        <translation>%1 débranché : les appels passent maintenant par %2 et y sonnent.</translation>
    </message>
    <message>
        <source>%1 unplugged: calls now use %2 and ring on %3.</source>
        <translation>%1 débranché : les appels passent maintenant par %2 et sonnent sur %3.</translation>
    </message>
    <message>
        <source>The system didn't let Sulvan Ilo unmute the microphone. Use the mute key on the keyboard or the headset, or the system's sound settings.</source>
        <translation>Le système n’a pas laissé Sulvan Ilo réactiver le micro. Utilisez la touche de sourdine du clavier ou du casque, ou les réglages de son du système.</translation>
    </message>
</context>
<context>
    <name>Ringer</name>
    <message>
        <source>%1 can't ring: calls ring on the system's default device.</source>
        <translation>%1 ne peut pas sonner : les appels sonnent sur l’appareil par défaut du système.</translation>
    </message>
</context>
<context>
    <name>Agents</name>
    <message>
        <source>The agent status didn't change (%1).</source>
        <translation>Le statut d'agent n'a pas changé (%1).</translation>
    </message>
</context>
<context>
    <name>Conference</name>
    <message>
        <source>Could not remove that person.</source>
        <translation>Impossible de retirer cette personne.</translation>
    </message>
    <message>
        <source>No conference on the server: the calls are mixed on this computer.</source>
        <translation>Pas de conférence sur le serveur : les appels sont mélangés sur cet ordinateur.</translation>
    </message>
    <message>
        <source>That person was no longer in the conference.</source>
        <translation>Cette personne n'était plus dans la conférence.</translation>
    </message>
</context>
<context>
    <name>LineKeys</name>
    <message>
        <source>No call is parked there.</source>
        <translation>Aucun appel parqué ici.</translation>
    </message>
    <message>
        <source>The park isn't available right now, so the call stays here: a parked call couldn't be taken back.</source>
        <translation>Le parcage n’est pas disponible pour l’instant, l’appel reste ici : un appel parqué ne pourrait pas être repris.</translation>
    </message>
    <message>
        <source>Answer the call first.</source>
        <translation>Répondez d’abord à l’appel.</translation>
    </message>
    <message>
        <source>This line isn't connected.</source>
        <translation>Cette ligne n’est pas connectée.</translation>
    </message>
    <message>
        <source>The key didn't work (%1).</source>
        <translation>La touche n’a pas fonctionné (%1).</translation>
    </message>
</context>
</TS>
