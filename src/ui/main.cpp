/*
 * Passes the program's arguments to startApplication and returns its result as exit status.
 */
#include "ui/WizardApplication.h"

int main(int argc, char** argv) {
    return kelvane::ui::startApplication(argc, argv);
}
