#!/usr/bin/env python3
"""Writes content/scenes/menu-account.json: the account panels of the menu scene (sign in,
register, password reset with its confirmation) and the account corner of the start menu
(the Account and Sign out buttons and the Google status line). Run from the repository root."""
import json

FONT = "DejaVuSans-Bold"
WHITE = [1, 1, 1, 1]
WARN = [1, 0.55, 0.45, 1]
ROOT = "Account"


def rect(pos, size, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "UIRect", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor),
                                          "anchoredPosition": list(pos), "size": list(size),
                                          "pivot": list(pivot)}}


def fill():
    return {"type": "UIRect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                          "anchoredPosition": [0, 0], "size": [0, 0],
                                          "pivot": [0.5, 0.5]}}


def text(name, pos, size, value, color=WHITE, font_size=10, align="Center"):
    return {"name": name, "components": [
        rect(pos, size),
        {"type": "UIText", "fields": {"text": value, "font": FONT, "fontSize": font_size,
                                      "color": color, "align": align}}]}


def field(name, pos, label, content="Standard", limit=0):
    """A labelled entry line: the label above, the entry box with its field."""
    return {"name": name, "components": [
        rect(pos, [200, 16]),
        {"type": "UIPanel", "fields": {"color": [0.05, 0.08, 0.12, 0.95],
                                       "outline": [0.6, 0.7, 0.75, 1]}},
        {"type": "UIInputField", "fields": {"font": FONT, "fontSize": 9, "placeholder": label,
                                            "contentType": content,
                                            "characterLimit": limit}}],
            "children": [text("Label", [0, 15], [200, 10], label, [0.8, 0.9, 0.95, 1], 8,
                              "Left")]}


def button(name, pos, label, target, op, size=(92, 18)):
    return {"name": name, "components": [
        rect(pos, list(size)),
        {"type": "UIPanel", "fields": {"color": [0.16, 0.35, 0.42, 0.95],
                                       "outline": [0.85, 0.95, 0.8, 1]}},
        {"type": "UIButton", "fields": {"onClick": [{"target": target, "op": op}]}}],
            "children": [{"name": "Text", "components": [
                fill(), {"type": "UIText", "fields": {"text": label, "font": FONT,
                                                      "fontSize": 9, "color": WHITE}}]}]}


def panel(name, size, children, first, back):
    path = ROOT + "/" + name
    return {"name": name, "active": False, "components": [
        rect([0, 0], size),
        {"type": "UIPanel", "fields": {"color": [0.06, 0.14, 0.2, 0.97],
                                       "outline": [0.85, 0.95, 0.8, 1]}},
        {"type": "UIMenu", "fields": {"firstSelected": path + "/" + first,
                                      "back": path + "/" + back, "modal": True}}],
            "children": children}


A = "Firebase"  # the account object: AuthManager and UIManager
login = panel("Login", [260, 236], [
    text("Title", [0, 100], [240, 16], "Sign in", font_size=13),
    field("Email", [0, 64], "E-mail", "Email", 254),
    field("Password", [0, 30], "Password", "Password", 256),
    text("Warning", [0, 8], [240, 12], "", WARN, 9),
    text("Confirm", [0, -6], [240, 12], "", [0.6, 1, 0.6, 1], 9),
    button("Sign In", [-50, -30], "Sign in", A, "LoginButton"),
    button("Google", [50, -30], "Google", A, "GoogleSignInClick"),
    button("Register", [-50, -56], "Register", A, "RegisterScreen"),
    button("Forgot", [50, -56], "Forgot password", A, "ForgotPassScreen"),
    button("Close", [0, -90], "Close", A, "UserDataScreen"),
], "Email", "Close")
register = panel("Register", [260, 266], [
    text("Title", [0, 116], [240, 16], "Register", font_size=13),
    field("Name", [0, 82], "Player name", "Standard", 64),
    field("Email", [0, 50], "E-mail", "Email", 254),
    field("Password", [0, 18], "Password (8 characters or more)", "Password", 256),
    field("Verify", [0, -14], "Password again", "Password", 256),
    text("Warning", [0, -34], [240, 12], "", WARN, 9),
    button("Create", [-50, -64], "Create account", A, "RegisterButton"),
    button("Back", [50, -64], "Back", A, "LoginScreen"),
], "Name", "Back")
confirmation = {"name": "Confirmation", "active": False, "components": [
    rect([0, 0], [240, 90]),
    {"type": "UIPanel", "fields": {"color": [0.06, 0.2, 0.14, 0.98],
                                   "outline": [0.85, 0.95, 0.8, 1]}},
    {"type": "UIMenu", "fields": {"firstSelected": ROOT + "/ForgotPassword/Confirmation/OK",
                                  "back": ROOT + "/ForgotPassword/Confirmation/OK",
                                  "modal": True}}],
    "children": [text("Text", [0, 18], [220, 24],
                      "If an account has this address, a reset link is on its way.", font_size=9),
                 button("OK", [0, -22], "OK", A, "CloseConfirmationScreen")]}
forgot = panel("ForgotPassword", [260, 180], [
    text("Title", [0, 70], [240, 16], "Reset password", font_size=13),
    field("Email", [0, 34], "E-mail", "Email", 254),
    text("Timer", [0, 10], [240, 12], "Enter your email...", [0.8, 0.9, 0.95, 1], 9),
    button("Send", [-50, -24], "Send link", A, "forgetPass"),
    button("Back", [50, -24], "Back", A, "LoginScreen"),
    confirmation,
], "Email", "Back")

# Moved under the menu's start menu when the scene starts (AccountPanels.entry), so that its
# buttons belong to that panel: below the player's name, top left.
corner = {"name": "Corner", "components": [rect([75, -44], [130, 40], (0, 1))],
          "children": [
              button("Account", [-33, 6], "Account", A, "LoginScreen", (62, 18)),
              {"name": "Sign Out", "components": [
                  rect([33, 6], [62, 18]),
                  {"type": "UIPanel", "fields": {"color": [0.16, 0.35, 0.42, 0.95],
                                                 "outline": [0.85, 0.95, 0.8, 1]}},
                  {"type": "UIButton"},
                  {"type": "SignOutFirebase",
                   "fields": {"_signOutButton": ROOT + "/Corner/Sign Out"}}],
               "children": [{"name": "Text", "components": [
                   fill(), {"type": "UIText", "fields": {"text": "Sign out", "font": FONT,
                                                         "fontSize": 9, "color": WHITE}}]}]},
              text("Google Status", [0, -14], [130, 10], "", [0.8, 0.9, 0.95, 1], 8),
          ]}

P = ROOT + "/"
account = {"name": ROOT, "components": [
    fill(),
    {"type": "AccountPanels", "fields": {
        "loginUI": P + "Login", "registerUI": P + "Register", "forgotPassUI": P + "ForgotPassword",
        "ConfirmationUI": P + "ForgotPassword/Confirmation", "t": P + "Corner/Google Status",
        "emailLoginField": P + "Login/Email", "passwordLoginField": P + "Login/Password",
        "warningLoginText": P + "Login/Warning", "confirmLoginText": P + "Login/Confirm",
        "usernameRegisterField": P + "Register/Name",
        "emailRegisterField": P + "Register/Email",
        "passwordRegisterField": P + "Register/Password",
        "passwordRegisterVerifyField": P + "Register/Verify",
        "warningRegisterText": P + "Register/Warning",
        "forgetPassEmail": P + "ForgotPassword/Email",
        "resendTimerText": P + "ForgotPassword/Timer",
        "submitBtn": P + "ForgotPassword/Send", "entry": P + "Corner"}}],
    "children": [corner, login, register, forgot]}

scene = {"objects": [account]}
with open("content/scenes/menu-account.json", "w") as f:
    json.dump(scene, f, indent=1)
    f.write("\n")
