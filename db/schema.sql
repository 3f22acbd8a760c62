-- The tables Kestrova reads and writes. The web system that owns this database keeps more
-- tables and columns; these are the ones the program relies on, with the types it reads.
SET NAMES utf8mb4;

CREATE TABLE IF NOT EXISTS cliente (
  codigo                INT NOT NULL AUTO_INCREMENT,
  fantasia              VARCHAR(100),
  cnpj                  VARCHAR(18),
  usuario               VARCHAR(45),
  senha                 VARCHAR(45),
  fone_whatsap          VARCHAR(20),
  cloudinary_url        VARCHAR(200),
  cloudinary_apikey     VARCHAR(45),
  cloudinary_preset     VARCHAR(45),
  disparos_quebra       INT,
  disparos_tempo_quebra INT,
  disparos_tempo        INT,
  diretorio_imagem      VARCHAR(100),
  PRIMARY KEY (codigo),
  KEY cliente_login (usuario)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS midia (
  codigo  INT NOT NULL AUTO_INCREMENT,
  url     VARCHAR(300),
  arquivo VARCHAR(200),
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS whatsap_disparo (
  codigo      INT NOT NULL AUTO_INCREMENT,
  campanha    INT,
  data        DATE,
  imagem      VARCHAR(300),
  titulo      VARCHAR(300),
  texto       BLOB,
  hora        TIME,
  status      CHAR(1),
  uf          CHAR(2),
  usuario     INT,
  empresa     INT,
  tipo        INT,
  texto_link  VARCHAR(300),
  lista       VARCHAR(85),
  disparador  INT,
  PRIMARY KEY (codigo),
  KEY disparo_campanha (campanha),
  KEY disparo_empresa (empresa, status)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS whatsap_contatos (
  codigo     INT NOT NULL AUTO_INCREMENT,
  nome       VARCHAR(100),
  telefone   VARCHAR(16),
  id_whatsap VARCHAR(50),
  whatsapp   CHAR(1) DEFAULT 'S',
  ativo      CHAR(1) DEFAULT 'S',
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS whatsap_disparo_contatos (
  disparo INT NOT NULL,
  contato INT NOT NULL,
  enviado CHAR(1) DEFAULT 'N',
  data    DATE,
  hora    TIME,
  PRIMARY KEY (disparo, contato),
  KEY disparo_contatos_contato (contato)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS catalogo (
  codigo   INT NOT NULL AUTO_INCREMENT,
  data     DATE,
  catalogo LONGBLOB,
  ativo    CHAR(1),
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
