set(QUORVEL_LAYERS foundation zimkit analysis store settings model library sync pdf import browse export ui app share)
