<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>VoicemailStore</name>
    <message>
        <source>Enter an extension (digits only).</source>
        <translation>Entrez un poste (chiffres seulement).</translation>
    </message>
    <message>
        <source>The call couldn't be transferred.</source>
        <translation>L’appel n’a pas pu être transféré.</translation>
    </message>
</context>
<context>
    <name>VoicemailPage</name>
    <message>
        <source>Voicemail</source>
        <translation>Boîte vocale</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>Supprimer « %1 »?</translation>
    </message>
    <message>
        <source>Callers hear it now. Once it is deleted, they hear “%1” again.</source>
        <translation>C’est celui que vos appelants entendent. Une fois supprimé, ils entendront de nouveau « %1 ».</translation>
    </message>
    <message>
        <source>Callers hear it now. Once it is deleted, they hear the default greeting.</source>
        <translation>C’est celui que vos appelants entendent. Une fois supprimé, ils entendront le message d’accueil par défaut.</translation>
    </message>
    <message>
        <source>Replace “%1”?</source>
        <translation>Remplacer « %1 »?</translation>
    </message>
    <message>
        <source>What callers hear there now is erased, and the new greeting takes its place.</source>
        <translation>Ce que les appelants y entendent maintenant est effacé, et le nouveau message d’accueil prend sa place.</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Voicemail can't be reached right now.</source>
        <translation>La boîte vocale est injoignable pour le moment.</translation>
    </message>
    <message>
        <source>Your voicemail holds more than this computer can list at once.</source>
        <translation>Votre boîte vocale contient plus de messages que cet ordinateur ne peut en afficher d’un coup.</translation>
    </message>
    <message>
        <source>Nothing was heard. Check the microphone and try again.</source>
        <translation>Aucun son n’a été capté. Vérifiez le micro et réessayez.</translation>
    </message>
    <message>
        <source>This file can't be used: choose a WAV file.</source>
        <translation>Ce fichier ne peut pas être utilisé : choisissez un fichier WAV.</translation>
    </message>
    <message>
        <source>This greeting is too long (2 minutes at most).</source>
        <translation>Ce message d’accueil est trop long (2 minutes au maximum).</translation>
    </message>
    <message>
        <source>Too many changes: try again in a moment.</source>
        <translation>Trop de modifications : réessayez dans un instant.</translation>
    </message>
    <message>
        <source>Something went wrong (%1).</source>
        <translation>Une erreur s’est produite (%1).</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Votre nom</translation>
    </message>
    <message>
        <source>Greeting %1</source>
        <translation>Message d’accueil %1</translation>
    </message>
    <message>
        <source>Call voicemail</source>
        <translation>Appeler la boîte vocale</translation>
    </message>
    <message>
        <source>All lines</source>
        <translation>Toutes les lignes</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Ligne</translation>
    </message>
    <message>
        <source>Greetings</source>
        <translation>Messages d’accueil</translation>
    </message>
    <message>
        <source>Messages (%1 new)</source>
        <translation>Messages (nouveaux : %1)</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>No messages</source>
        <translation>Aucun message</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Écouter</translation>
    </message>
    <message>
        <source>Unknown caller</source>
        <translation>Appelant inconnu</translation>
    </message>
    <message>
        <source>Message from %1</source>
        <translation>Message de %1</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nouveau</translation>
    </message>
    <message>
        <source>Call back</source>
        <translation>Rappeler</translation>
    </message>
    <message>
        <source>Don't keep</source>
        <translation>Ne plus conserver</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Conserver</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Delete this message?</source>
        <translation>Supprimer ce message?</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Yes, delete</source>
        <translation>Oui, supprimer</translation>
    </message>
    <message>
        <source>Back 10 seconds</source>
        <translation>Reculer de 10 secondes</translation>
    </message>
    <message>
        <source>Ahead 10 seconds</source>
        <translation>Avancer de 10 secondes</translation>
    </message>
    <message>
        <source>Position in the message</source>
        <translation>Position dans le message</translation>
    </message>
    <message>
        <source>Callers hear the active greeting. The default greeting says your number (or your recorded name).</source>
        <translation>Les appelants entendent le message d’accueil actif. Le message par défaut annonce votre numéro (ou votre nom enregistré).</translation>
    </message>
    <message>
        <source>Default greeting</source>
        <translation>Message d’accueil par défaut</translation>
    </message>
    <message>
        <source>Your recorded name</source>
        <translation>Votre nom enregistré</translation>
    </message>
    <message>
        <source>Choose a greeting</source>
        <translation>Choisir un message d’accueil</translation>
    </message>
    <message>
        <source>WAV audio (*.wav)</source>
        <translation>Audio WAV (*.wav)</translation>
    </message>
    <message>
        <source>New greeting</source>
        <translation>Nouveau message d’accueil</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Sauvegarder comme</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Choose a file…</source>
        <translation>Choisir un fichier…</translation>
    </message>
    <message>
        <source>Recording… %1 / %2</source>
        <translation>Enregistrement… %1 / %2</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Ready: %1. Listen to it before saving.</source>
        <translation>Prêt : %1. Écoutez-le avant de le sauvegarder.</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Jeter</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sauvegarder</translation>
    </message>
    <message>
        <source>Up to 2 minutes. Silence at the start and end is removed and the volume is evened out.</source>
        <translation>Jusqu’à 2 minutes. Les silences au début et à la fin sont retirés et le volume est égalisé.</translation>
    </message>
    <message>
        <source>Kept</source>
        <translation>Conservé</translation>
    </message>
    <message>
        <source>Enter plays it; the Menu key offers its other actions; Delete deletes it.</source>
        <translation>Entrée l’écoute; la touche Menu offre ses autres actions; Suppr le supprime.</translation>
    </message>
    <message>
        <source>Listen to greeting %1</source>
        <translation>Écouter le message d’accueil %1</translation>
    </message>
    <message>
        <source>Stop greeting %1</source>
        <translation>Arrêter le message d’accueil %1</translation>
    </message>
    <message>
        <source>Delete greeting %1</source>
        <translation>Supprimer le message d’accueil %1</translation>
    </message>
    <message>
        <source>Listen to your recorded name</source>
        <translation>Écouter votre nom enregistré</translation>
    </message>
    <message>
        <source>Stop your recorded name</source>
        <translation>Arrêter votre nom enregistré</translation>
    </message>
</context>
</TS>
