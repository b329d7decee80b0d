// ZimKit: string, date, decimal, list and file helpers the application code calls.
