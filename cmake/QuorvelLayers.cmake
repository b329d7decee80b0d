set(QUORVEL_LAYERS foundation zimkit analysis store settings model library sync pdf import browse pdfview export ui web app share)
