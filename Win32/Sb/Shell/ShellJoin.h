#pragma once
// Joins the program's windows to the application's start-up: the main
// frame and the storyboard view become the document template's classes,
// the command line reaches the view's library and media operations, and
// start-up shows and waits for the splash window. The program calls it
// once before the framework starts; tests that start the application with
// plain windows leave it out.

void JoinShellWindows();
