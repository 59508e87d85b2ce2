"""Local stand-in for every outside service that OruFax talks to.

One process serves, on 127.0.0.1 and free ports: the FTP submission host, the
FTP report mailbox, the fax web host, the linkage host, the SMS gateway, the
download server and a small control endpoint for fault knobs.  See README.md
beside the package for the accounts, the outcome rule, the knobs and the layout
of the state folder.

Everything that arrives from a client is handled as bytes: account names,
passwords and file contents are CP949 on the wire and must never be decoded
lossily on the way in.

The parts: `app` starts and stops the services; `store` keeps jobs, sessions,
SMS batches and download files; `submission` checks submission files and holds
the outcome rule; `reports` renders a job's report; `ftp_hosts` is the
submission host and the report mailbox; `http_base` the one request router and
the HTTP handler the services share; `web_hosts`, `sms_gateway` and `control`
the HTTP services; `knobs` the fault switches; `signing` the installer
signature.
"""
