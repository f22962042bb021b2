<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>AboutSection</name>
    <message>
        <source>Checking…</source>
        <translation>Vérification…</translation>
    </message>
    <message>
        <source>You have the latest version.</source>
        <translation>Vous avez la dernière version.</translation>
    </message>
    <message>
        <source>Version %1 is available.</source>
        <translation>La version %1 est disponible.</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Sulvan Ilo %1</source>
        <translation>Sulvan Ilo %1</translation>
    </message>
    <message>
        <source>Pictures of the activation code: Noto Color Emoji by Google, under the SIL Open Font License 1.1.</source>
        <translation>Images du code d’activation : Noto Color Emoji de Google, sous licence SIL Open Font License 1.1.</translation>
    </message>
    <message>
        <source>Privacy policy</source>
        <translation>Politique de confidentialité</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Rechercher des mises à jour</translation>
    </message>
    <message>
        <source>Updates are checked every night around %1, or at the next start if the computer was off.</source>
        <translation>Les mises à jour sont vérifiées chaque nuit vers %1, ou au prochain démarrage si l’ordinateur était éteint.</translation>
    </message>
    <message>
        <source>Install updates by themselves at night (never during a call)</source>
        <translation>Installer les mises à jour d’elles-mêmes la nuit (jamais pendant un appel)</translation>
    </message>
    <message>
        <source>What&apos;s new</source>
        <translation>Nouveautés</translation>
    </message>
    <message>
        <source>Data: %1</source>
        <translation>Données : %1</translation>
    </message>
</context>
<context>
    <name>AccountSection</name>
    <message>
        <source>Sulvan account</source>
        <translation>Compte Sulvan</translation>
    </message>
    <message>
        <source>Signed in as %1</source>
        <translation>Connecté en tant que %1</translation>
    </message>
    <message>
        <source>Finish signing in in your browser…</source>
        <translation>Terminez la connexion dans votre navigateur…</translation>
    </message>
    <message>
        <source>Sign in with your Sulvan account to send and receive text messages (SMS) from your numbers.</source>
        <translation>Connectez-vous avec votre compte Sulvan pour envoyer et recevoir des textos (SMS) avec vos numéros.</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Se déconnecter</translation>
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
        <source>No number for text messages on this account.</source>
        <translation>Aucun numéro pour les textos dans ce compte.</translation>
    </message>
    <message>
        <source>Text messages from: %1</source>
        <translation>Textos depuis : %1</translation>
    </message>
    <message>
        <source>You were signed out: your Sulvan account session ended. Sign in again to send and receive text messages (SMS) from your numbers.</source>
        <translation>Vous avez été déconnecté : la session de votre compte Sulvan a pris fin. Reconnectez-vous pour envoyer et recevoir des textos (SMS) avec vos numéros.</translation>
    </message>
</context>
<context>
    <name>AppearanceSection</name>
    <message>
        <source>Appearance</source>
        <translation>Apparence</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Thème</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Système</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Clair</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Sombre</translation>
    </message>
</context>
<context>
    <name>AudioSection</name>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Haut-parleur</translation>
    </message>
    <message>
        <source>Ring on</source>
        <translation>Sonnerie sur</translation>
    </message>
    <message>
        <source>When a headset is plugged in</source>
        <translation>Quand un casque est branché</translation>
    </message>
    <message>
        <source>Ask</source>
        <translation>Demander</translation>
    </message>
    <message>
        <source>Use it right away</source>
        <translation>L’utiliser tout de suite</translation>
    </message>
    <message>
        <source>Do nothing</source>
        <translation>Ne rien faire</translation>
    </message>
    <message>
        <source>Forget my answers for headsets</source>
        <translation>Oublier mes réponses pour les casques</translation>
    </message>
    <message>
        <source>Background noise reduction</source>
        <translation>Réduction du bruit de fond</translation>
    </message>
    <message>
        <source>Strong on a speakerphone in a noisy room</source>
        <translation>Forte sur un haut-parleur dans une pièce bruyante</translation>
    </message>
    <message>
        <source>Automatic (stronger without a headset)</source>
        <translation>Automatique (plus forte sans casque)</translation>
    </message>
    <message>
        <source>Off</source>
        <comment>noise reduction</comment>
        <translation>Désactivée</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normale</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Forte</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Maximale</translation>
    </message>
    <message>
        <source>Automatic microphone level</source>
        <translation>Niveau automatique du microphone</translation>
    </message>
    <message>
        <source>Your voice at the same level, near or far from the microphone</source>
        <translation>Votre voix au même niveau, près ou loin du microphone</translation>
    </message>
    <message>
        <source>Audio setup assistant</source>
        <translation>Assistant de configuration audio</translation>
    </message>
    <message>
        <source>Refresh list</source>
        <translation>Actualiser la liste</translation>
    </message>
</context>
<context>
    <name>CallSoundRows</name>
    <message>
        <source>Ringtone</source>
        <translation>Sonnerie</translation>
    </message>
    <message>
        <source>Call-ended tone</source>
        <translation>Tonalité de fin d’appel</translation>
    </message>
    <message>
        <source>A soft tone when the other person hangs up or the line drops</source>
        <translation>Une tonalité douce quand l’autre personne raccroche ou que la ligne coupe</translation>
    </message>
    <message>
        <source>Record the first 15 seconds of calls with numbers not in your contacts</source>
        <translation>Enregistrer les 15 premières secondes des appels de numéros absents de vos contacts</translation>
    </message>
    <message>
        <source>To remember who it was: kept on this computer only, until you delete it. Both voices are recorded; your company must tell callers.</source>
        <translation>Pour vous rappeler qui c’était : gardé sur cet ordinateur seulement, jusqu’à ce que vous l’effaciez. Les deux voix sont enregistrées; votre entreprise doit en aviser les appelants.</translation>
    </message>
    <message>
        <source>Ask « Who was this? » after a call with a number not in your contacts</source>
        <translation>Demander « C’était qui? » après un appel d’un numéro absent de vos contacts</translation>
    </message>
    <message>
        <source>Send the clip with a spam report, without asking</source>
        <translation>Envoyer l’extrait avec un signalement de pourriel, sans demander</translation>
    </message>
    <message>
        <source>Keypad tones</source>
        <translation>Tonalités du clavier</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivées</translation>
    </message>
    <message>
        <source>Soft</source>
        <translation>Douces</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Moyennes</translation>
    </message>
    <message>
        <source>Loud</source>
        <translation>Fortes</translation>
    </message>
    <message>
        <source>Conferences</source>
        <translation>Conférences</translation>
    </message>
    <message>
        <source>Mixed on this computer</source>
        <translation>Mixées sur cet ordinateur</translation>
    </message>
    <message>
        <source>On the server</source>
        <translation>Sur le serveur</translation>
    </message>
</context>
<context>
    <name>CallsSection</name>
    <message>
        <source>Calls</source>
        <translation>Appels</translation>
    </message>
</context>
<context>
    <name>DeviceRow</name>
    <message>
        <source>System default</source>
        <translation>Par défaut du système</translation>
    </message>
    <message>
        <source>%1 (default)</source>
        <translation>%1 (par défaut)</translation>
    </message>
</context>
<context>
    <name>DiagnosticsSection</name>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnostic</translation>
    </message>
    <message>
        <source>Test the network, the call quality and the audio, and send a report to support.</source>
        <translation>Testez le réseau, la qualité des appels et l’audio, et envoyez un rapport au soutien.</translation>
    </message>
    <message>
        <source>Open diagnostics</source>
        <translation>Ouvrir le diagnostic</translation>
    </message>
    <message>
        <source>Your calls of the last %1 hours are kept on this computer, encrypted, so Sulvan support can find the cause of an audio problem. Only Sulvan can listen to them, and nothing is sent without you.</source>
        <translation>Vos appels des %1 dernières heures sont gardés sur cet ordinateur, chiffrés, pour que le soutien Sulvan puisse trouver la cause d’un problème audio. Seul Sulvan peut les écouter, et rien n’est envoyé sans vous.</translation>
    </message>
</context>
<context>
    <name>DndBox</name>
    <message>
        <source>Do not disturb</source>
        <translation>Ne pas déranger</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activé</translation>
    </message>
    <message>
        <source>On a schedule</source>
        <translation>Selon un horaire</translation>
    </message>
    <message>
        <source>Calls held back get a busy signal (they go to voicemail) and show in the history as missed, without a sound.</source>
        <translation>Les appels retenus reçoivent un signal occupé (ils vont à la boîte vocale) et paraissent comme manqués dans l’historique, sans sonnerie.</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Lun</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Mar</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mer</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Jeu</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Ven</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sam</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Dim</translation>
    </message>
    <message>
        <source>From</source>
        <translation>De</translation>
    </message>
    <message>
        <source>to</source>
        <translation>à</translation>
    </message>
    <message>
        <source>Until the next morning for the chosen days.</source>
        <translation>Jusqu’au lendemain matin pour les jours choisis.</translation>
    </message>
    <message>
        <source>Can still ring</source>
        <translation>Peut quand même sonner</translation>
    </message>
    <message>
        <source>Nobody</source>
        <translation>Personne</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favoris</translation>
    </message>
    <message>
        <source>All contacts</source>
        <translation>Tous les contacts</translation>
    </message>
    <message>
        <source>A number that calls again rings</source>
        <translation>Un numéro qui rappelle fait sonner</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Jamais</translation>
    </message>
    <message>
        <source>within %1 min</source>
        <translation>dans les %1 min</translation>
    </message>
</context>
<context>
    <name>ForwardBanner</name>
    <message>
        <source>Line %1:</source>
        <translation>Ligne %1 :</translation>
    </message>
    <message>
        <source>Your calls are no longer forwarded.</source>
        <translation>Vos appels ne sont plus renvoyés.</translation>
    </message>
    <message>
        <source>Your calls are forwarded to extension %1.</source>
        <translation>Vos appels sont renvoyés au poste %1.</translation>
    </message>
    <message>
        <source>Your calls also ring at %1 (key press to answer).</source>
        <translation>Vos appels sonnent aussi au %1 (touche à presser pour répondre).</translation>
    </message>
    <message>
        <source>Your calls also ring at %1.</source>
        <translation>Vos appels sonnent aussi au %1.</translation>
    </message>
    <message>
        <source>(not confirmed by the server)</source>
        <translation>(non confirmé par le serveur)</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Turn off</source>
        <translation>Désactiver</translation>
    </message>
</context>
<context>
    <name>ForwardDialog</name>
    <message>
        <source>Enter a 10-digit number, e.g. (514) 555-1234.</source>
        <translation>Entrez un numéro à 10 chiffres, p. ex. (514) 555-1234.</translation>
    </message>
    <message>
        <source>Enter an extension number.</source>
        <translation>Entrez un numéro de poste.</translation>
    </message>
    <message>
        <source>Finish the current call first.</source>
        <translation>Terminez d’abord l’appel en cours.</translation>
    </message>
    <message>
        <source>You can&apos;t forward a line to itself.</source>
        <translation>Une ligne ne peut pas être renvoyée vers elle-même.</translation>
    </message>
    <message>
        <source>This number isn&apos;t valid.</source>
        <translation>Ce numéro n’est pas valide.</translation>
    </message>
    <message>
        <source>The forward couldn&apos;t be changed (%1).</source>
        <translation>Le renvoi n’a pas pu être modifié (%1).</translation>
    </message>
    <message>
        <source>The server refused this change: the forward is as it was.</source>
        <translation>Le serveur a refusé ce changement : le renvoi est resté tel quel.</translation>
    </message>
    <message>
        <source>The server didn&apos;t answer: the forward is as it was.</source>
        <translation>Le serveur n’a pas répondu : le renvoi est resté tel quel.</translation>
    </message>
    <message>
        <source>Call forwarding</source>
        <translation>Renvoi d’appels</translation>
    </message>
    <message>
        <source>Set on the Sulvan server: it works even when this app is closed, and your desk phones show it too.</source>
        <translation>Réglé sur le serveur Sulvan : il fonctionne même quand l’application est fermée, et vos téléphones de bureau l’affichent aussi.</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Ligne</translation>
    </message>
    <message>
        <source>No forwarding</source>
        <translation>Aucun renvoi</translation>
    </message>
    <message>
        <source>To a phone number</source>
        <translation>Vers un numéro de téléphone</translation>
    </message>
    <message>
        <source>Phone number</source>
        <translation>Numéro de téléphone</translation>
    </message>
    <message>
        <source>This number rings at the same time as your phones.</source>
        <translation>Ce numéro sonne en même temps que vos téléphones.</translation>
    </message>
    <message>
        <source>Ask to press a key to take the call</source>
        <translation>Demander de presser une touche pour prendre l’appel</translation>
    </message>
    <message>
        <source>So a cell phone&apos;s voicemail can&apos;t take your calls.</source>
        <translation>Ainsi, la boîte vocale d’un cellulaire ne peut pas prendre vos appels.</translation>
    </message>
    <message>
        <source>To another extension</source>
        <translation>Vers un autre poste</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Poste</translation>
    </message>
    <message>
        <source>Your phones don&apos;t ring: calls go straight to that extension.</source>
        <translation>Vos téléphones ne sonnent pas : les appels vont directement à ce poste.</translation>
    </message>
    <message>
        <source>The server doesn&apos;t report the forward state: it will be set with the **10x codes, without confirmation.</source>
        <translation>Le serveur ne donne pas l’état du renvoi : il sera réglé avec les codes **10x, sans confirmation.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Saving…</source>
        <translation>Enregistrement…</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>ForwardSection</name>
    <message>
        <source>%1: %2</source>
        <comment>line name: forward</comment>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>To extension %1</source>
        <translation>Vers le poste %1</translation>
    </message>
    <message>
        <source>Also rings at %1</source>
        <translation>Sonne aussi au %1</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>Call forwarding</source>
        <translation>Renvoi d’appels</translation>
    </message>
    <message>
        <source>Set up…</source>
        <translation>Régler…</translation>
    </message>
</context>
<context>
    <name>HeadsetSection</name>
    <message>
        <source>Buttons ready</source>
        <translation>Boutons prêts</translation>
    </message>
    <message>
        <source>The system doesn&apos;t let the app read the buttons yet</source>
        <translation>Le système ne laisse pas encore l’application lire les boutons</translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation>Non disponible</translation>
    </message>
    <message>
        <source>Headset</source>
        <translation>Casque</translation>
    </message>
    <message>
        <source>Answer, hang up and mute with the headset buttons</source>
        <translation>Répondre, raccrocher et couper le micro avec les boutons du casque</translation>
    </message>
    <message>
        <source>Enable the headset buttons</source>
        <translation>Activer les boutons du casque</translation>
    </message>
</context>
<context>
    <name>IncomingRows</name>
    <message>
        <source>They work from any application, even while you type in a document.</source>
        <translation>Elles fonctionnent depuis n’importe quelle application, même pendant que vous tapez dans un document.</translation>
    </message>
    <message>
        <source>Waiting for the system to confirm the keys…</source>
        <translation>En attente de la confirmation des touches par le système…</translation>
    </message>
    <message>
        <source>They work while Sulvan Ilo is in front: the system didn&apos;t allow keys for every application.</source>
        <translation>Elles fonctionnent quand Sulvan Ilo est au premier plan : le système n’a pas permis de touches pour toutes les applications.</translation>
    </message>
    <message>
        <source>No keys: answer with the mouse.</source>
        <translation>Aucune touche : répondez avec la souris.</translation>
    </message>
    <message>
        <source>Show incoming calls</source>
        <translation>Afficher les appels entrants</translation>
    </message>
    <message>
        <source>Window in the middle</source>
        <translation>Fenêtre au centre</translation>
    </message>
    <message>
        <source>Window in the top right corner</source>
        <translation>Fenêtre dans le coin supérieur droit</translation>
    </message>
    <message>
        <source>Desktop notification</source>
        <translation>Notification du bureau</translation>
    </message>
    <message>
        <source>This desktop places windows itself (Wayland): the window opens in the middle. Choose the desktop notification to keep it out of the way.</source>
        <translation>Ce bureau place lui-même les fenêtres (Wayland) : la fenêtre s’ouvre au centre. Choisissez la notification du bureau pour qu’elle ne gêne pas.</translation>
    </message>
    <message>
        <source>Answer key</source>
        <translation>Touche pour répondre</translation>
    </message>
    <message>
        <source>Decline key</source>
        <translation>Touche pour refuser</translation>
    </message>
    <message>
        <source>Quit when closing the window</source>
        <translation>Quitter en fermant la fenêtre</translation>
    </message>
    <message>
        <source>Start with the computer</source>
        <translation>Démarrer avec l’ordinateur</translation>
    </message>
</context>
<context>
    <name>LanguageSection</name>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>Langue du système</translation>
    </message>
</context>
<context>
    <name>LineStateRow</name>
    <message>
        <source>Connected</source>
        <translation>Connectée</translation>
    </message>
    <message>
        <source>Failed (%1)</source>
        <translation>Échec (%1)</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connexion…</translation>
    </message>
</context>
<context>
    <name>LinesSection</name>
    <message>
        <source>Automatic (first connected line)</source>
        <translation>Automatique (première ligne connectée)</translation>
    </message>
    <message>
        <source>Syncing…</source>
        <translation>Synchronisation…</translation>
    </message>
    <message>
        <source>The sync failed (%1).</source>
        <translation>La synchronisation a échoué (%1).</translation>
    </message>
    <message>
        <source>Last sync: %1</source>
        <translation>Dernière synchronisation : %1</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Lignes</translation>
    </message>
    <message>
        <source>Number shown</source>
        <translation>Numéro affiché</translation>
    </message>
    <message>
        <source>The last one used with each person</source>
        <translation>Le dernier utilisé avec chaque personne</translation>
    </message>
    <message>
        <source>Always the main number</source>
        <translation>Toujours le numéro principal</translation>
    </message>
    <message>
        <source>Ask on every call</source>
        <translation>Demander à chaque appel</translation>
    </message>
    <message>
        <source>Default line for calls</source>
        <translation>Ligne par défaut pour les appels</translation>
    </message>
    <message>
        <source>Managed by Sulvan  ·  %1</source>
        <translation>Géré par Sulvan  ·  %1</translation>
    </message>
    <message>
        <source>Sync now</source>
        <translation>Synchroniser</translation>
    </message>
    <message>
        <source>Reactivate this phone…</source>
        <translation>Réactiver ce téléphone…</translation>
    </message>
    <message>
        <source>Change setup</source>
        <translation>Changer la configuration</translation>
    </message>
</context>
<context>
    <name>LockLabel</name>
    <message>
        <source>Managed by your administrator</source>
        <translation>Géré par votre administrateur</translation>
    </message>
</context>
<context>
    <name>ManagedSection</name>
    <message>
        <source>Managed settings</source>
        <translation>Réglages gérés</translation>
    </message>
</context>
<context>
    <name>ResetDialog</name>
    <message>
        <source>Reactivate this phone?</source>
        <translation>Réactiver ce téléphone?</translation>
    </message>
    <message>
        <source>This phone forgets its configuration and shows a new activation code.</source>
        <translation>Ce téléphone oublie sa configuration et affiche un nouveau code d’activation.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
</context>
<context>
    <name>ShortcutField</name>
    <message>
        <source>Press the keys…</source>
        <translation>Pressez les touches…</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucune</translation>
    </message>
    <message>
        <source>Turn off</source>
        <translation>Désactiver</translation>
    </message>
</context>
<context>
    <name>SuggestionCard</name>
    <message>
        <source>Received</source>
        <translation>Reçue</translation>
    </message>
    <message>
        <source>Being reviewed</source>
        <translation>À l’étude</translation>
    </message>
    <message>
        <source>Planned</source>
        <translation>Prévue</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Faite</translation>
    </message>
    <message>
        <source>Not planned</source>
        <translation>Non prévue</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Modification</translation>
    </message>
    <message>
        <source>New feature</source>
        <translation>Nouvelle fonction</translation>
    </message>
    <message>
        <source>Sulvan: %1</source>
        <translation>Sulvan : %1</translation>
    </message>
</context>
<context>
    <name>SuggestionsDialog</name>
    <message>
        <source>You sent many suggestions today: try again tomorrow.</source>
        <translation>Vous avez envoyé beaucoup de suggestions aujourd’hui : réessayez demain.</translation>
    </message>
    <message>
        <source>Suggestions need a phone activated with Sulvan.</source>
        <translation>Les suggestions demandent un téléphone activé avec Sulvan.</translation>
    </message>
    <message>
        <source>The suggestion couldn&apos;t be sent (%1).</source>
        <translation>La suggestion n’a pas pu être envoyée (%1).</translation>
    </message>
    <message>
        <source>Suggest an improvement</source>
        <translation>Suggérer une amélioration</translation>
    </message>
    <message>
        <source>Tell Sulvan what you&apos;d like Sulvan Ilo to do, or to do differently. We read every suggestion and you&apos;ll see our decision here.</source>
        <translation>Dites à Sulvan ce que vous aimeriez que Sulvan Ilo fasse, ou fasse autrement. Nous lisons chaque suggestion et vous verrez notre décision ici.</translation>
    </message>
    <message>
        <source>A new feature</source>
        <translation>Une nouvelle fonction</translation>
    </message>
    <message>
        <source>A change</source>
        <translation>Une modification</translation>
    </message>
    <message>
        <source>In a few words</source>
        <translation>En quelques mots</translation>
    </message>
    <message>
        <source>Details: what you do, what would help (optional)</source>
        <translation>Détails : ce que vous faites, ce qui aiderait (facultatif)</translation>
    </message>
    <message>
        <source>Thank you! Suggestion %1 was sent.</source>
        <translation>Merci! La suggestion %1 a été envoyée.</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>Envoi…</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>My suggestions</source>
        <translation>Mes suggestions</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>SuggestionsSection</name>
    <message>
        <source>Suggestions</source>
        <translation>Suggestions</translation>
    </message>
    <message>
        <source>An idea for Sulvan Ilo, or something you&apos;d like to work differently? Tell us.</source>
        <translation>Une idée pour Sulvan Ilo, ou quelque chose que vous aimeriez voir fonctionner autrement? Dites-le-nous.</translation>
    </message>
    <message>
        <source>Suggest an improvement</source>
        <translation>Suggérer une amélioration</translation>
    </message>
</context>
</TS>
