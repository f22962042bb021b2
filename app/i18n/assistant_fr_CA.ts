<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>AudioAssistant</name>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source> (default)</source>
        <translation> (par défaut)</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>Unmute the microphone</source>
        <translation>Réactiver le micro</translation>
    </message>
    <message>
        <source>Play again</source>
        <translation>Réécouter</translation>
    </message>
    <message>
        <source>Start over</source>
        <translation>Recommencer</translation>
    </message>
    <message>
        <source>Audio setup</source>
        <translation>Assistant audio</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Haut-parleur</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>Voice test</source>
        <translation>Test de la voix</translation>
    </message>
    <message>
        <source>Let's find where you will hear your calls and the ring. Play the ring, then tell us if you hear it.</source>
        <translation>Trouvons où vous entendrez vos appels et la sonnerie. Faites sonner, puis dites-nous si vous l’entendez.</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Sortie</translation>
    </message>
    <message>
        <source>No audio output was found. Plug in a headset or speakers.</source>
        <translation>Aucune sortie audio n’a été trouvée. Branchez un casque ou des haut-parleurs.</translation>
    </message>
    <message>
        <source>Space or Escape silences it.</source>
        <translation>Espace ou Échap la coupe.</translation>
    </message>
    <message>
        <source>Do you hear the ring?</source>
        <translation>Entendez-vous la sonnerie?</translation>
    </message>
    <message>
        <source>No, try the next output</source>
        <translation>Non, essayer la sortie suivante</translation>
    </message>
    <message>
        <source>The ring stopped after 2 minutes.</source>
        <translation>La sonnerie s’est arrêtée après 2 minutes.</translation>
    </message>
    <message>
        <source>None of the outputs could be heard. Check the system volume and that your headset or speakers are plugged in and turned on, then play the ring again.</source>
        <translation>Aucune sortie ne s’est fait entendre. Vérifiez le volume du système et que votre casque ou vos haut-parleurs sont branchés et allumés, puis faites sonner de nouveau.</translation>
    </message>
    <message>
        <source>Play the ring</source>
        <translation>Faire sonner</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reprendre</translation>
    </message>
    <message>
        <source>Speak normally, for example count to ten. The microphone that hears you is chosen; click another one to choose it instead.</source>
        <translation>Parlez normalement, par exemple comptez jusqu’à dix. Le micro qui vous entend est choisi; cliquez sur un autre pour le choisir à la place.</translation>
    </message>
    <message>
        <source>The microphone “%1” is muted.</source>
        <translation>Le micro « %1 » est coupé.</translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation>Indisponible</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>Coupé</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>Aucun son</translation>
    </message>
    <message>
        <source>Voice detected</source>
        <translation>Voix détectée</translation>
    </message>
    <message>
        <source>Heard you</source>
        <translation>Vous a entendu</translation>
    </message>
    <message>
        <source>No microphone was found. Plug in a headset or a microphone.</source>
        <translation>Aucun micro n’a été trouvé. Branchez un casque ou un micro.</translation>
    </message>
    <message>
        <source>We don't hear your voice yet. Check the mute key on your keyboard or on the headset cable, and that the headset is plugged in all the way.</source>
        <translation>Nous n’entendons pas encore votre voix. Vérifiez la touche de sourdine du clavier ou du fil du casque, et que le casque est bien branché jusqu’au bout.</translation>
    </message>
    <message>
        <source>No voice was detected; these are the 4 seconds the microphone recorded.</source>
        <translation>Aucune voix n’a été détectée; voici les 4 secondes enregistrées par le micro.</translation>
    </message>
    <message>
        <source>Say a short sentence, for example “Hello, this is a test.”</source>
        <translation>Dites une courte phrase, par exemple « Bonjour, ceci est un essai. »</translation>
    </message>
    <message>
        <source>Recording…</source>
        <translation>Enregistrement…</translation>
    </message>
    <message>
        <source>Listen to yourself…</source>
        <translation>Écoutez-vous…</translation>
    </message>
    <message>
        <source>Did you hear yourself clearly?</source>
        <translation>Vous êtes-vous bien entendu?</translation>
    </message>
    <message>
        <source>The microphone could not be opened. Go back and choose another one.</source>
        <translation>Le micro n’a pas pu être ouvert. Revenez en arrière et choisissez-en un autre.</translation>
    </message>
    <message>
        <source>Your audio is ready.</source>
        <translation>Votre audio est prêt.</translation>
    </message>
    <message>
        <source>Your voice wasn't heard: check the microphone.</source>
        <translation>Votre voix n’a pas été entendue : vérifiez le micro.</translation>
    </message>
    <message>
        <source>Your devices are chosen, but not tested.</source>
        <translation>Vos appareils sont choisis, mais pas testés.</translation>
    </message>
    <message>
        <source>Calls and ring</source>
        <translation>Appels et sonnerie</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Par défaut du système</translation>
    </message>
    <message>
        <source>Your voice was recorded and played back.</source>
        <translation>Votre voix a été enregistrée et réécoutée.</translation>
    </message>
    <message>
        <source>No voice detected.</source>
        <translation>Aucune voix détectée.</translation>
    </message>
    <message>
        <source>Not done.</source>
        <translation>Non effectué.</translation>
    </message>
    <message>
        <source>You can run this assistant again from Settings › Audio or from the Diagnostic page.</source>
        <translation>Vous pouvez relancer cet assistant dans Réglages › Audio ou à la page Diagnostic.</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Passer</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Step %1 of 3: %2</source>
        <translation>Étape %1 sur 3 : %2</translation>
    </message>
    <message>
        <source>done</source>
        <translation>faite</translation>
    </message>
    <message>
        <source>to check</source>
        <translation>à vérifier</translation>
    </message>
    <message>
        <source>current</source>
        <translation>en cours</translation>
    </message>
</context>
<context>
    <name>AudioDeviceBanner</name>
    <message>
        <source>%1 plugged in: use it for calls?</source>
        <translation>%1 branché : l’utiliser pour les appels?</translation>
    </message>
    <message>
        <source>%1 plugged in: move the call to it?</source>
        <translation>%1 branché : y passer l’appel?</translation>
    </message>
    <message>
        <source>Always for this one</source>
        <translation>Toujours pour ce casque</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Pas maintenant</translation>
    </message>
    <message>
        <source>Use it</source>
        <translation>Utiliser</translation>
    </message>
    <message>
        <source>Move the call</source>
        <translation>Passer l’appel</translation>
    </message>
</context>
<context>
    <name>HeadsetButtonsBanner</name>
    <message>
        <source>%1 has call and mute buttons: let Sulvan Ilo use them? The system asks for your password once.</source>
        <translation>%1 a des boutons pour répondre et couper le micro : laisser Sulvan Ilo les utiliser? Le système demande votre mot de passe une seule fois.</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Pas maintenant</translation>
    </message>
    <message>
        <source>Enable the buttons</source>
        <translation>Activer les boutons</translation>
    </message>
</context>
</TS>
