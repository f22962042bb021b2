<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>Activation</name>
    <message>
        <source>A line of your Sulvan configuration couldn't be added (%1).</source>
        <translation>Une ligne de votre configuration Sulvan n’a pas pu être ajoutée (%1).</translation>
    </message>
    <message>
        <source>This phone was replaced by another computer. Activate it again to use it here.</source>
        <translation>Ce téléphone a été remplacé par un autre ordinateur. Activez-le de nouveau pour l'utiliser ici.</translation>
    </message>
    <message>
        <source>This phone was deactivated by the administrator.</source>
        <translation>Ce téléphone a été désactivé par l'administrateur.</translation>
    </message>
    <message>
        <source>Sulvan no longer knows this phone. Activate it again to use it here.</source>
        <translation>Sulvan ne reconnaît plus ce téléphone. Activez-le de nouveau pour l’utiliser ici.</translation>
    </message>
    <message>
        <source>This activation key is invalid, expired or already used.</source>
        <translation>Cette clé d’activation est invalide, expirée ou déjà utilisée.</translation>
    </message>
    <message>
        <source>Activation server unreachable, retrying shortly.</source>
        <translation>Serveur d'activation injoignable, nouvel essai sous peu.</translation>
    </message>
    <message>
        <source>Invalid activation server address.</source>
        <translation>Adresse du serveur d'activation invalide.</translation>
    </message>
    <message>
        <source>Synced with Sulvan.</source>
        <translation>Synchronisé avec Sulvan.</translation>
    </message>
</context>
<context>
    <name>SignIn</name>
    <message>
        <source>Your Sulvan account session expired: sign in again.</source>
        <translation>Votre session du compte Sulvan a expiré : reconnectez-vous.</translation>
    </message>
    <message>
        <source>The Sulvan account sign-in did not finish.</source>
        <translation>La connexion au compte Sulvan n'a pas abouti.</translation>
    </message>
    <message>
        <source>The Sulvan account sign-in could not start.</source>
        <translation>La connexion au compte Sulvan n'a pas pu démarrer.</translation>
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
        <translation>La connexion n'est pas encore offerte. Utilisez le code d'activation.</translation>
    </message>
    <message>
        <source>Sulvan couldn't be reached. Try again in a moment.</source>
        <translation>Impossible de joindre Sulvan. Réessayez dans un moment.</translation>
    </message>
</context>
<context>
    <name>ManualAccount</name>
    <message>
        <source>Account rejected: %1</source>
        <translation>Compte refusé : %1</translation>
    </message>
</context>
</TS>
