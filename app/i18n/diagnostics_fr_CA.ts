<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>Diagnostics</name>
    <message>
        <source>Excellent</source>
        <translation>Excellent</translation>
    </message>
    <message>
        <source>Good</source>
        <translation>Bon</translation>
    </message>
    <message>
        <source>Fair</source>
        <translation>Moyen</translation>
    </message>
    <message>
        <source>Poor</source>
        <translation>Mauvais</translation>
    </message>
    <message>
        <source>The microphone stopped (%1).</source>
        <translation>Le micro s’est arrêté (%1).</translation>
    </message>
    <message>
        <source>The microphone can't be opened. Check the device in Audio.</source>
        <translation>Le micro ne peut pas être ouvert. Vérifiez le périphérique dans Audio.</translation>
    </message>
    <message>
        <source>Thank you: the audio quality report was sent.</source>
        <translation>Merci : le signalement de qualité audio a été envoyé.</translation>
    </message>
    <message>
        <source>The logs couldn't be sent to Sulvan. Try again.</source>
        <translation>Les traces n’ont pas pu être envoyées à Sulvan. Réessayez.</translation>
    </message>
    <message>
        <source>The test call couldn't be placed.</source>
        <translation>L’appel de test n’a pas pu être placé.</translation>
    </message>
    <message>
        <source>Name lookup: %1</source>
        <translation>Résolution du nom : %1</translation>
    </message>
    <message>
        <source>%1 (%2 ms)</source>
        <translation>%1 (%2 ms)</translation>
    </message>
    <message>
        <source>The name doesn't resolve. Check the Internet connection or the DNS settings.</source>
        <translation>Le nom ne se résout pas. Vérifiez la connexion Internet ou les réglages DNS.</translation>
    </message>
    <message>
        <source>Provisioning server (HTTPS)</source>
        <translation>Serveur d’activation (HTTPS)</translation>
    </message>
    <message>
        <source>Reachable, certificate valid (%1 ms)</source>
        <translation>Joignable, certificat valide (%1 ms)</translation>
    </message>
    <message>
        <source>The provisioning server can't be reached securely. A firewall or proxy may block HTTPS, or the computer's clock is wrong.</source>
        <translation>Le serveur d’activation est injoignable de façon sécurisée. Un pare-feu ou un proxy bloque peut-être le HTTPS, ou l’horloge de l’ordinateur est fausse.</translation>
    </message>
    <message>
        <source>Phone server for line %1</source>
        <translation>Serveur téléphonique de la ligne %1</translation>
    </message>
    <message>
        <source>Answers in %1 ms</source>
        <translation>Répond en %1 ms</translation>
    </message>
    <message>
        <source>The connection is slow; calls may have a delay.</source>
        <translation>La connexion est lente : les appels peuvent avoir du délai.</translation>
    </message>
    <message>
        <source>The phone server doesn't answer. A firewall may block SIP (port 5060).</source>
        <translation>Le serveur téléphonique ne répond pas. Un pare-feu bloque peut-être le SIP (port 5060).</translation>
    </message>
    <message>
        <source>Line %1 registration</source>
        <translation>Inscription de la ligne %1</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connectée</translation>
    </message>
    <message>
        <source>The line can't receive calls. If this lasts, send a report to support.</source>
        <translation>La ligne ne peut pas recevoir d’appels. Si ça persiste, envoyez un rapport au soutien.</translation>
    </message>
    <message>
        <source>Public address (NAT)</source>
        <translation>Adresse publique (NAT)</translation>
    </message>
    <message>
        <source>%1, behind a router</source>
        <translation>%1, derrière un routeur</translation>
    </message>
    <message>
        <source>%1, direct</source>
        <translation>%1, directe</translation>
    </message>
    <message>
        <source>The router changes ports (symmetric NAT): audio may be one-way on some calls.</source>
        <translation>Le routeur change les ports (NAT symétrique) : le son peut passer dans un seul sens sur certains appels.</translation>
    </message>
    <message>
        <source>The STUN server %1 wasn't found: the public address wasn't tested.</source>
        <translation>Le serveur STUN %1 est introuvable : l’adresse publique n’a pas été testée.</translation>
    </message>
    <message>
        <source>No answer from the STUN server %1: the public address wasn't tested.</source>
        <translation>Aucune réponse du serveur STUN %1 : l’adresse publique n’a pas été testée.</translation>
    </message>
    <message>
        <source>Audio path (UDP)</source>
        <translation>Chemin audio (UDP)</translation>
    </message>
    <message>
        <source>UDP from the audio ports goes out</source>
        <translation>L’UDP des ports audio sort bien</translation>
    </message>
    <message>
        <source>UDP from the audio ports is blocked: calls may have no sound. Check the firewall.</source>
        <translation>L’UDP des ports audio est bloqué : les appels pourraient être sans son. Vérifiez le pare-feu.</translation>
    </message>
    <message>
        <source>Not tested: no STUN server answered.</source>
        <translation>Non testé : aucun serveur STUN n’a répondu.</translation>
    </message>
    <message>
        <source>Testing…</source>
        <translation>Test en cours…</translation>
    </message>
    <message numerus="yes">
        <source>%n problem(s) found</source>
        <translation>
            <numerusform>%n problème trouvé</numerusform>
            <numerusform>%n problèmes trouvés</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Works, with %n warning(s)</source>
        <translation>
            <numerusform>Fonctionne, avec %n avertissement</numerusform>
            <numerusform>Fonctionne, avec %n avertissements</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>No problem found, %n check(s) not made</source>
        <translation>
            <numerusform>Aucun problème trouvé, %n vérification non faite</numerusform>
            <numerusform>Aucun problème trouvé, %n vérifications non faites</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>All %n check(s) passed</source>
        <translation>
            <numerusform>%n vérification a réussi</numerusform>
            <numerusform>Les %n vérifications ont réussi</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DiagnosticsPage</name>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnostic</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Réseau</translation>
    </message>
    <message>
        <source>Checks what this computer's calls need: the servers it uses, its lines and the audio path.</source>
        <translation>Vérifie ce dont les appels de cet ordinateur ont besoin : les serveurs qu’il utilise, ses lignes et le chemin audio.</translation>
    </message>
    <message>
        <source>Testing…</source>
        <translation>Test en cours…</translation>
    </message>
    <message>
        <source>Test the network</source>
        <translation>Tester le réseau</translation>
    </message>
    <message>
        <source>Call quality</source>
        <translation>Qualité d’appel</translation>
    </message>
    <message>
        <source>Calls the echo test of your phone system for 10 seconds and measures the delay, the loss and the jitter.</source>
        <translation>Appelle le test d’écho de votre système téléphonique pendant 10 secondes et mesure le délai, la perte et la gigue.</translation>
    </message>
    <message>
        <source>Echo test number</source>
        <translation>Numéro du test d’écho</translation>
    </message>
    <message>
        <source>Hear myself: speak and listen to the echo</source>
        <translation>M’entendre : parlez et écoutez l’écho</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Test call quality</source>
        <translation>Tester la qualité d’appel</translation>
    </message>
    <message>
        <source>Calling…</source>
        <translation>Appel en cours…</translation>
    </message>
    <message>
        <source>Measuring…</source>
        <translation>Mesure en cours…</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>MOS (1–5)</source>
        <translation>MOS (1 à 5)</translation>
    </message>
    <message>
        <source>Round trip</source>
        <translation>Aller-retour</translation>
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
        <source>Codec</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Speak to see the microphone level; play a tone on the speaker or the ring device.</source>
        <translation>Parlez pour voir le niveau du micro; faites jouer une tonalité sur le haut-parleur ou la sonnerie.</translation>
    </message>
    <message>
        <source>Test the microphone</source>
        <translation>Tester le micro</translation>
    </message>
    <message>
        <source>No sound from the microphone. Check that it is plugged in, not muted, and selected in Settings › Audio.</source>
        <translation>Aucun son du micro. Vérifiez qu’il est branché, qu’il n’est pas en sourdine et qu’il est choisi dans Réglages › Audio.</translation>
    </message>
    <message>
        <source>Audio setup assistant</source>
        <translation>Assistant audio</translation>
    </message>
    <message>
        <source>Test the speaker</source>
        <translation>Tester le haut-parleur</translation>
    </message>
    <message>
        <source>Test the ring device</source>
        <translation>Tester la sonnerie</translation>
    </message>
    <message>
        <source>Playing a tone on the speaker…</source>
        <translation>Une tonalité joue sur le haut-parleur…</translation>
    </message>
    <message>
        <source>Playing a tone on the ring device…</source>
        <translation>Une tonalité joue sur la sonnerie…</translation>
    </message>
    <message>
        <source>The tone played on the speaker. Not heard? Choose another speaker in Settings › Audio.</source>
        <translation>La tonalité a joué sur le haut-parleur. Rien entendu? Choisissez un autre haut-parleur dans Réglages › Audio.</translation>
    </message>
    <message>
        <source>The tone played on the ring device. Not heard? Choose another ring device in Settings › Audio.</source>
        <translation>La tonalité a joué sur la sonnerie. Rien entendu? Choisissez une autre sonnerie dans Réglages › Audio.</translation>
    </message>
    <message>
        <source>The speaker can't play the tone. Check the device in Settings › Audio.</source>
        <translation>Le haut-parleur ne peut pas faire jouer la tonalité. Vérifiez le périphérique dans Réglages › Audio.</translation>
    </message>
    <message>
        <source>The ring device can't play the tone. Check the device in Settings › Audio.</source>
        <translation>La sonnerie ne peut pas faire jouer la tonalité. Vérifiez le périphérique dans Réglages › Audio.</translation>
    </message>
    <message>
        <source>The round trip couldn't be measured: the verdict counts only the loss and the jitter.</source>
        <translation>L’aller-retour n’a pas pu être mesuré : le verdict ne compte que la perte et la gigue.</translation>
    </message>
    <message>
        <source>Logs and support</source>
        <translation>Journaux et soutien</translation>
    </message>
    <message>
        <source>Detailed logs (debug)</source>
        <translation>Journaux détaillés (débogage)</translation>
    </message>
    <message>
        <source>SIP trace</source>
        <translation>Trace SIP</translation>
    </message>
    <message>
        <source>Passwords and authentication are removed from the logs.</source>
        <translation>Les mots de passe et l’authentification sont retirés des journaux.</translation>
    </message>
    <message>
        <source>Open the logs folder</source>
        <translation>Ouvrir le dossier des journaux</translation>
    </message>
    <message>
        <source>No program opened the folder. Copy its path and open it in your file manager:</source>
        <translation>Aucun programme n’a ouvert le dossier. Copiez son chemin et ouvrez-le dans votre gestionnaire de fichiers :</translation>
    </message>
    <message>
        <source>Folder to open</source>
        <translation>Dossier à ouvrir</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Describe the problem (optional)</source>
        <translation>Décrivez le problème (facultatif)</translation>
    </message>
    <message>
        <source>Send a report to support</source>
        <translation>Envoyer un rapport au soutien</translation>
    </message>
    <message>
        <source>Save a report (ZIP)</source>
        <translation>Enregistrer un rapport (ZIP)</translation>
    </message>
    <message>
        <source>Report sent. Reference:</source>
        <translation>Rapport envoyé. Référence :</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Report saved: %1</source>
        <translation>Rapport enregistré : %1</translation>
    </message>
    <message>
        <source>Open the folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>The report couldn't be sent. Try again, or save it and email it to support.</source>
        <translation>Le rapport n’a pas pu être envoyé. Réessayez, ou enregistrez-le et envoyez-le par courriel au soutien.</translation>
    </message>
    <message>
        <source>Back to Settings</source>
        <translation>Retour aux Réglages</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>Réussi</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Not tested</source>
        <translation>Non testé</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>En cours</translation>
    </message>
</context>
<context>
    <name>NoticesPage</name>
    <message>
        <source>Check now</source>
        <translation>Vérifier maintenant</translation>
    </message>
    <message>
        <source>No message from Sulvan.</source>
        <translation>Aucun message de Sulvan.</translation>
    </message>
    <message>
        <source>Incident</source>
        <translation>Incident</translation>
    </message>
    <message>
        <source>Maintenance</source>
        <translation>Maintenance</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Fermé</translation>
    </message>
    <message>
        <source>From %1 to %2</source>
        <translation>Du %1 au %2</translation>
    </message>
    <message>
        <source>From %1</source>
        <translation>À partir du %1</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Vous</translation>
    </message>
    <message>
        <source>Someone else</source>
        <translation>Quelqu’un d’autre</translation>
    </message>
    <message>
        <source>logs sent</source>
        <translation>traces envoyées</translation>
    </message>
    <message>
        <source>logs not sent</source>
        <translation>traces non envoyées</translation>
    </message>
    <message>
        <source>Sulvan asks for this app's logs to look into it. They hold the technical details of your calls (numbers, times, connection), never what was said.</source>
        <translation>Sulvan demande les traces de l’application pour faire enquête. Elles contiennent les détails techniques de vos appels (numéros, heures, connexion), jamais ce qui a été dit.</translation>
    </message>
    <message>
        <source>Send the logs</source>
        <translation>Envoyer les traces</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>Envoi…</translation>
    </message>
    <message>
        <source>No thanks</source>
        <translation>Non merci</translation>
    </message>
    <message>
        <source>Answer Sulvan…</source>
        <translation>Répondre à Sulvan…</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>This message takes no more answers.</source>
        <translation>Ce message ne prend plus de réponses.</translation>
    </message>
</context>
<context>
    <name>NoticeBanner</name>
    <message>
        <source>Incident</source>
        <translation>Incident</translation>
    </message>
    <message>
        <source>Maintenance on %1</source>
        <translation>Maintenance le %1</translation>
    </message>
    <message>
        <source>Maintenance under way</source>
        <translation>Maintenance en cours</translation>
    </message>
    <message>
        <source>(+%1 more)</source>
        <translation>(+%1 autres)</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Détails</translation>
    </message>
</context>
</TS>
